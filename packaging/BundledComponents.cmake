# What the licences sheet says about the bundled ffmpeg and its MP3 encoder,
# read from the programs and packages found at configure time, and the licence
# texts that go beside the ffmpeg link in the resource folder.
#
# Sets SONAVEL_LICENSE_TEXTS (the copied files) and the compile definitions of
# the model library that describe the components.

execute_process(COMMAND ${SONAVEL_FFMPEG} -version
    OUTPUT_VARIABLE _ffmpeg_banner ERROR_QUIET)

set(_ffmpeg_version "unknown version")
if(_ffmpeg_banner MATCHES "ffmpeg version ([^ \n]+)")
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

if(_gpl)
    set(_ffmpeg_version_line "${_ffmpeg_version} — GPL build")
    set(_ffmpeg_summary "Loudness analysis and audio encoding. Built with ${_ffmpeg_flags}, so this build is licensed under the ${_ffmpeg_licence}.")
else()
    set(_ffmpeg_version_line "${_ffmpeg_version} — LGPL build (GPL components disabled)")
    if(_ffmpeg_flags)
        set(_ffmpeg_summary "Loudness analysis and audio encoding. Built without --enable-gpl and with ${_ffmpeg_flags}, so this build is licensed under the ${_ffmpeg_licence}.")
    else()
        set(_ffmpeg_summary "Loudness analysis and audio encoding. Built without --enable-gpl, so this build is licensed under the ${_ffmpeg_licence}.")
    endif()
endif()

# LAME: the installed libmp3lame package, or what ffmpeg says of it.
set(_lame_version "")
find_program(_dpkg_query dpkg-query)
if(_dpkg_query)
    execute_process(COMMAND ${_dpkg_query} -W -f=\${Version} libmp3lame0
        OUTPUT_VARIABLE _lame_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT _lame_version AND _ffmpeg_banner MATCHES "lame[ -]v?([0-9][0-9.]*)")
    set(_lame_version "${CMAKE_MATCH_1}")
endif()
if(NOT _lame_version)
    set(_lame_version "unknown version")
endif()

message(STATUS "Bundled ffmpeg: ${_ffmpeg_version} (${_ffmpeg_licence}); libmp3lame: ${_lame_version}")

target_compile_definitions(sonavel_model PRIVATE
    SONAVEL_FFMPEG_VERSION_LINE="${_ffmpeg_version_line}"
    SONAVEL_FFMPEG_SUMMARY="${_ffmpeg_summary}"
    SONAVEL_FFMPEG_LICENSE_FILE="${_ffmpeg_licence_file}"
    SONAVEL_LAME_VERSION="${_lame_version}")

# The texts themselves. A missing one only leaves its card without a text.
set(SONAVEL_LICENSE_TEXTS "")
set(_licence_dir /usr/share/common-licenses)
foreach(_pair "${_ffmpeg_licence_source}:${_ffmpeg_licence_file}" "LGPL-2:LAME-LGPL")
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
