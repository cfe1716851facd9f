# cmake -DHELP2MAN=… -DPROGRAM=… -DINCLUDE=… -DPAGE=… -DCONFIG=… -P ManPage.cmake
# Writes PAGE from PROGRAM's --help and --version, in English whatever the builder's locale or settings.
file(MAKE_DIRECTORY ${CONFIG})
set(ENV{LC_ALL} C.UTF-8)
set(ENV{LANG} C.UTF-8)
set(ENV{LANGUAGE} "")
set(ENV{XDG_CONFIG_HOME} ${CONFIG})
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(
    COMMAND ${HELP2MAN} --locale=C.UTF-8 --no-info --section=1 --source=Sonavel --include=${INCLUDE} ${PROGRAM}
    OUTPUT_VARIABLE page
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
# The texts hold non-ASCII characters (…, “”): man must read the page as UTF-8.
file(WRITE ${PAGE} ".\\\" -*- coding: UTF-8 -*-\n${page}")
