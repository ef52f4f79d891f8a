# The build refuses code that decides by the system outside a system's own file of src/platform.
# name | file | line | verdict
set(platform_code_cases
    "LinuxConditionalInNet|src/net/Spill.cpp|#if defined(__linux__)|fail"
    "QtSystemConditionalInPlatformCommonFile|src/platform/Platform.cpp|#if defined(Q_OS_LINUX)|fail"
    "GlibcHeaderInApp|src/app/main.cpp|#include <malloc.h>|fail"
    "WindowSystemConditionalInUi|src/ui/main/Keys.cpp|#ifdef LUMORA_HAVE_XCB|fail"
    "SystemFeatureMacroInInstall|src/install/Layer.cpp|#  ifdef O_TMPFILE|fail"
    "ConditionalInLinuxFile|src/platform/NamelessFile_linux.cpp|#if defined(O_TMPFILE)|pass"
    "SystemHeaderInPlatform|src/platform/MemoryTuning.cpp|#include <sys/mman.h>|pass"
    "LibraryVersionConditional|src/core/Reader.cpp|#if LIBXML_VERSION >= 21200|pass")
foreach(case IN LISTS platform_code_cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 file)
    list(GET fields 2 line)
    list(GET fields 3 verdict)
    add_test(NAME PlatformCode.${name}
             COMMAND ${CMAKE_COMMAND} -DCHECK=${CMAKE_SOURCE_DIR}/cmake/CheckPlatformCode.cmake
                     -DWORK=${CMAKE_CURRENT_BINARY_DIR}/platform-code/${name} -DFILE=${file} "-DLINE=${line}"
                     -DEXPECT=${verdict} "-DMESSAGE=belongs in src/platform"
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/scripts/RunBuildCheck.cmake)
endforeach()
