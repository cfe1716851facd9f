# What the licences sheet says about the FFmpeg libraries the engine links, the MP3 encoder they
# use and the loudness meter's library, read from the libraries and packages found at configure
# time, and the licence texts that go into the resource folder.
#
# Sets SONAVEL_LICENSE_TEXTS (the copied files) and the compile definitions of
# the model library that describe the components.

# The libraries state their own version and configuration: a small program linked against them.
pkg_check_modules(SONAVEL_LIBAV_PROBE REQUIRED libavcodec libavutil)
set(_probe_dir ${CMAKE_BINARY_DIR}/libav-probe)
file(WRITE ${_probe_dir}/probe.cpp [=[
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}
#include <cstdio>
int main()
{
    std::printf("version %s\nconfiguration: %s\n", av_version_info(), avcodec_configuration());
    return 0;
}
]=])
try_run(_probe_ran _probe_built ${_probe_dir}/build ${_probe_dir}/probe.cpp
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${SONAVEL_LIBAV_PROBE_INCLUDE_DIRS}"
    LINK_LIBRARIES ${SONAVEL_LIBAV_PROBE_LINK_LIBRARIES}
    RUN_OUTPUT_VARIABLE _ffmpeg_banner)
if(NOT _probe_built OR NOT _probe_ran EQUAL 0)
    message(WARNING "Could not ask libavcodec for its version: the licences sheet says \"unknown version\"")
    set(_ffmpeg_banner "")
endif()

set(_ffmpeg_version "unknown version")
if(_ffmpeg_banner MATCHES "version ([^ \n]+)")
    set(_ffmpeg_version "${CMAKE_MATCH_1}")
endif()

set(_ffmpeg_configuration "")
if(_ffmpeg_banner MATCHES "configuration:([^\n]*)")
    set(_ffmpeg_configuration "${CMAKE_MATCH_1} ")
endif()

# FFmpeg's own rule: --enable-gpl makes the build GPL, --enable-version3 moves
# it from the "v2(.1) or later" licence to version 3.
if(_ffmpeg_configuration MATCHES " --enable-gpl ")
    set(_gpl ON)
else()
    set(_gpl OFF)
endif()
if(_ffmpeg_configuration MATCHES " --enable-version3 ")
    set(_v3 ON)
else()
    set(_v3 OFF)
endif()

# The text shipped is the version the build names, under a name that says which.
if(_gpl AND _v3)
    set(_ffmpeg_licence "GPL v3")
    set(_ffmpeg_flags "--enable-gpl --enable-version3")
    set(_ffmpeg_licence_source GPL-3)
    set(_ffmpeg_licence_file FFmpeg-GPLv3)
elseif(_gpl)
    set(_ffmpeg_licence "GPL v2 or later")
    set(_ffmpeg_flags "--enable-gpl")
    set(_ffmpeg_licence_source GPL-2)
    set(_ffmpeg_licence_file FFmpeg-GPLv2)
elseif(_v3)
    set(_ffmpeg_licence "LGPL v3")
    set(_ffmpeg_flags "--enable-version3")
    set(_ffmpeg_licence_source LGPL-3)
    set(_ffmpeg_licence_file FFmpeg-LGPLv3)
else()
    set(_ffmpeg_licence "LGPL v2.1 or later")
    set(_ffmpeg_flags "")
    set(_ffmpeg_licence_source LGPL-2.1)
    set(_ffmpeg_licence_file FFmpeg-LGPLv2.1)
endif()

set(_ffmpeg_use "Decoding, resampling and encoding in the audio engine: Debian's build of the libavformat, libavcodec, libswresample and libavutil libraries.")
set(_ffmpeg_use_ru "Декодирование, передискретизация и кодирование в аудиодвижке: сборка библиотек libavformat, libavcodec, libswresample и libavutil из Debian.")
string(REPLACE " or later" " или более поздней версии" _ffmpeg_licence_ru "${_ffmpeg_licence}")
if(_gpl)
    set(_ffmpeg_version_line "${_ffmpeg_version} — GPL build")
    set(_ffmpeg_summary "${_ffmpeg_use} Built with ${_ffmpeg_flags}, so this build is licensed under the ${_ffmpeg_licence}.")
    set(_ffmpeg_summary_ru "${_ffmpeg_use_ru} Собрана с ${_ffmpeg_flags}, поэтому эта сборка распространяется по лицензии ${_ffmpeg_licence_ru}.")
else()
    set(_ffmpeg_version_line "${_ffmpeg_version} — LGPL build (GPL components disabled)")
    if(_ffmpeg_flags)
        set(_ffmpeg_summary "${_ffmpeg_use} Built without --enable-gpl and with ${_ffmpeg_flags}, so this build is licensed under the ${_ffmpeg_licence}.")
        set(_ffmpeg_summary_ru "${_ffmpeg_use_ru} Собрана без --enable-gpl и с ${_ffmpeg_flags}, поэтому эта сборка распространяется по лицензии ${_ffmpeg_licence_ru}.")
    else()
        set(_ffmpeg_summary "${_ffmpeg_use} Built without --enable-gpl, so this build is licensed under the ${_ffmpeg_licence}.")
        set(_ffmpeg_summary_ru "${_ffmpeg_use_ru} Собрана без --enable-gpl, поэтому эта сборка распространяется по лицензии ${_ffmpeg_licence_ru}.")
    endif()
endif()

# LAME and libebur128: the installed packages.
set(_lame_version "")
find_program(_dpkg_query dpkg-query)
if(_dpkg_query)
    execute_process(COMMAND ${_dpkg_query} -W -f=\${Version} libmp3lame0
        OUTPUT_VARIABLE _lame_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT _lame_version)
    set(_lame_version "unknown version")
endif()
set(_ebur128_version "")
if(_dpkg_query)
    execute_process(COMMAND ${_dpkg_query} -W -f=\${Version} libebur128-1
        OUTPUT_VARIABLE _ebur128_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT _ebur128_version)
    pkg_check_modules(SONAVEL_EBUR128_PROBE QUIET libebur128)
    set(_ebur128_version "${SONAVEL_EBUR128_PROBE_VERSION}")
endif()
if(NOT _ebur128_version)
    set(_ebur128_version "unknown version")
endif()

# TagLib (tag mode): the installed package.
set(_taglib_version "")
if(_dpkg_query)
    execute_process(COMMAND ${_dpkg_query} -W -f=\${Version} libtag1v5
        OUTPUT_VARIABLE _taglib_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT _taglib_version)
    set(_taglib_version "unknown version")
endif()

message(STATUS "FFmpeg libraries: ${_ffmpeg_version} (${_ffmpeg_licence}); libmp3lame: ${_lame_version}; libebur128: ${_ebur128_version}")

target_compile_definitions(sonavel_model PRIVATE
    SONAVEL_FFMPEG_VERSION_LINE="${_ffmpeg_version_line}"
    SONAVEL_FFMPEG_SUMMARY="${_ffmpeg_summary}"
    SONAVEL_FFMPEG_SUMMARY_RU="${_ffmpeg_summary_ru}"
    SONAVEL_FFMPEG_LICENSE_FILE="${_ffmpeg_licence_file}"
    SONAVEL_LAME_VERSION="${_lame_version}"
    SONAVEL_EBUR128_VERSION="${_ebur128_version}"
    SONAVEL_TAGLIB_VERSION="${_taglib_version}")

# The texts themselves. A missing one only leaves its card without a text.
set(SONAVEL_LICENSE_TEXTS "")
set(_licence_dir /usr/share/common-licenses)
foreach(_pair "${_ffmpeg_licence_source}:${_ffmpeg_licence_file}" "LGPL-2:LAME-LGPL" "LGPL-2.1:TagLib-LGPL")
    string(REPLACE ":" ";" _pair "${_pair}")
    list(GET _pair 0 _source)
    list(GET _pair 1 _target)
    if(EXISTS ${_licence_dir}/${_source})
        configure_file(${_licence_dir}/${_source} ${SONAVEL_BUILD_RESOURCE_DIR}/${_target}.txt COPYONLY)
        list(APPEND SONAVEL_LICENSE_TEXTS ${SONAVEL_BUILD_RESOURCE_DIR}/${_target}.txt)
    else()
        message(WARNING "${_licence_dir}/${_source} not found: ${_target}.txt is not bundled")
    endif()
endforeach()
# libebur128's terms as Debian ships them: MIT (Expat), one BSD-licensed header.
set(_ebur128_copyright /usr/share/doc/libebur128-1/copyright)
if(EXISTS ${_ebur128_copyright})
    configure_file(${_ebur128_copyright} ${SONAVEL_BUILD_RESOURCE_DIR}/libebur128-MIT.txt COPYONLY)
    list(APPEND SONAVEL_LICENSE_TEXTS ${SONAVEL_BUILD_RESOURCE_DIR}/libebur128-MIT.txt)
else()
    message(WARNING "${_ebur128_copyright} not found: libebur128-MIT.txt is not bundled")
endif()

# Sonavel's own licence, for its card.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${SONAVEL_BUILD_RESOURCE_DIR}/Sonavel-GPL.txt COPYONLY)
list(APPEND SONAVEL_LICENSE_TEXTS ${SONAVEL_BUILD_RESOURCE_DIR}/Sonavel-GPL.txt)
