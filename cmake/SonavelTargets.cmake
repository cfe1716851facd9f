# Strict Qt defines and warnings for every target of our own.
function(sonavel_strict target)
    target_compile_definitions(${target} PRIVATE
        QT_NO_CAST_FROM_ASCII
        QT_USE_QSTRINGBUILDER
        QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
        QT_NO_FOREACH)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# One core subsystem: a static library over QtCore and the header-only base.
function(sonavel_core_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src/core)
    target_link_libraries(${name} PUBLIC Qt6::Core sonavel_base ${ARG_DEPENDS})
    sonavel_strict(${name})
endfunction()

# A Qt Test executable registered with CTest, headless and in a UTF-8 locale.
function(sonavel_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(${name} PRIVATE
        SONAVEL_TEST_FFMPEG="${SONAVEL_FFMPEG}"
        SONAVEL_TEST_ENGINE="$<TARGET_FILE:sonavel-engine>")
    # Tests reach the engine by its build path, and the front ends by <bin>/../libexec.
    add_dependencies(${name} sonavel-engine)
    sonavel_strict(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;${ARG_ENV}"
        TIMEOUT 300)
endfunction()
