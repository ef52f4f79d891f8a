# Runs one of the build's source checks (cmake/Check*.cmake) on a tiny source tree of one file and
# checks its verdict:
#
#   cmake -DCHECK=script -DWORK=dir -DFILE=src/net/A.cpp -DLINE=text -DEXPECT=pass|fail
#         [-DMESSAGE=regex] [-DARGS=-Dname=value;...] -P RunBuildCheck.cmake
#
# FILE (a path below the tree, src/ first) holds LINE between two harmless lines, so that the line number
# in the check's message is 2. ARGS are handed on to the check; @SOURCE_DIR@ in them is the tree's src.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/${FILE}" "// one file\n${LINE}\n#include <QString>\n")
set(source_dir "${WORK}/src")
set(arguments "")
foreach(argument IN LISTS ARGS)
    string(REPLACE "@SOURCE_DIR@" "${source_dir}" argument "${argument}")
    list(APPEND arguments "${argument}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${source_dir} ${arguments} -P ${CHECK}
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
