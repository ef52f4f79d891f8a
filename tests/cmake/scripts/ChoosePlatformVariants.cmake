# Lays out a platform folder of empty files and checks which of them a system's list of variants builds:
#
#   cmake -DWORK=dir -DFILES="a;b" -DVARIANTS="linux;posix;portable" -DEXPECT="a;b" -P ChoosePlatformVariants.cmake
#
# FILES, VARIANTS and EXPECT are separated by "|" on the command line, which a test's command keeps.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/LumoraPlatformVariants.cmake)

foreach(list FILES VARIANTS EXPECT)
    string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
file(REMOVE_RECURSE "${WORK}")
set(paths "")
foreach(file IN LISTS FILES)
    file(WRITE "${WORK}/${file}" "")
    list(APPEND paths "${WORK}/${file}")
endforeach()
lumora_platform_variant_sources(chosen "${paths}" "${VARIANTS}")
set(names "")
foreach(path IN LISTS chosen)
    get_filename_component(name ${path} NAME)
    list(APPEND names ${name})
endforeach()
file(REMOVE_RECURSE "${WORK}")
list(SORT names)
list(SORT EXPECT)
if(NOT names STREQUAL EXPECT)
    message(FATAL_ERROR "With the variants ${VARIANTS} the build takes ${names}, not ${EXPECT}")
endif()
