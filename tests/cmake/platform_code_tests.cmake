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

# Which of a platform folder's files each system builds: the first of its variants that exists, plus every
# file without a variant's suffix.
set(platform_files A.h A.cpp A_linux.cpp A_posix.cpp A_portable.cpp B.h B_linux.cpp B_posix.cpp C.h C_linux.cpp
    C_portable.cpp K_xcb.cpp K_portable.cpp)
list(JOIN platform_files "|" platform_files)
# name | variants | the files built
set(platform_variant_cases
    "LinuxWithX|xcb|linux|posix|portable|A.h,A.cpp,A_linux.cpp,B.h,B_linux.cpp,C.h,C_linux.cpp,K_xcb.cpp"
    "LinuxWithoutX|linux|posix|portable|A.h,A.cpp,A_linux.cpp,B.h,B_linux.cpp,C.h,C_linux.cpp,K_portable.cpp"
    "OtherUnix|posix|portable|A.h,A.cpp,A_posix.cpp,B.h,B_posix.cpp,C.h,C_portable.cpp,K_portable.cpp"
    "Windows|windows|portable|A.h,A.cpp,A_portable.cpp,B.h,C.h,C_portable.cpp,K_portable.cpp")
foreach(case IN LISTS platform_variant_cases)
    string(REPLACE "|" ";" fields "${case}")
    list(POP_FRONT fields name)
    list(POP_BACK fields expected)
    list(JOIN fields "|" variants)
    string(REPLACE "," "|" expected "${expected}")
    add_test(NAME PlatformVariants.${name}
             COMMAND ${CMAKE_COMMAND} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/platform-variants/${name}
                     "-DFILES=${platform_files}" "-DVARIANTS=${variants}" "-DEXPECT=${expected}"
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/scripts/ChoosePlatformVariants.cmake)
endforeach()
