# Runs one of the build's source checks (cmake/Check*.cmake) on a tiny source tree of one file and
# checks its verdict:
#
#   cmake -DCHECK=script -DWORK=dir -DFILE=src/net/A.cpp -DLINE=text -DEXPECT=pass|fail
#         [-DMESSAGE=regex] [-DQT_MODULE_DIRS=dir;dir] -P RunBuildCheck.cmake
#
# FILE (a path below the tree, src/ first) holds LINE between two harmless lines, so that the line number
# in the check's message is 2. QT_MODULE_DIRS (separated by "|", which a test's command line keeps) are
# handed on to the check.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/${FILE}" "// one file\n${LINE}\n#include <QString>\n")
set(source_dir "${WORK}/src")
string(REPLACE "|" ";" qt_module_dirs "${QT_MODULE_DIRS}")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${source_dir} "-DQT_MODULE_DIRS=${qt_module_dirs}" -P ${CHECK}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE "${WORK}")

if(EXPECT STREQUAL "fail")
    if(status EQUAL 0)
        message(FATAL_ERROR "The check let ${FILE} with \"${LINE}\" through:\n${output}")
    endif()
    # The message names the file, its line and what it holds.
    string(REGEX REPLACE "[ \n]+" " " flat "${output}")
    string(FIND "${flat}" "${FILE}:2:" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The check's message does not name ${FILE}:2:\n${output}")
    endif()
    if(MESSAGE AND NOT flat MATCHES "${MESSAGE}")
        message(FATAL_ERROR "The check's message does not match \"${MESSAGE}\":\n${output}")
    endif()
elseif(NOT status EQUAL 0)
    message(FATAL_ERROR "The check refused ${FILE} with \"${LINE}\":\n${output}")
endif()
