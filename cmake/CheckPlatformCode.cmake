# Fails when a source below SOURCE_DIR decides by the system it is built for anywhere but in a system's own
# file of src/platform (NAME_linux.cpp and the like, chosen by src/CMakeLists.txt), so that another system
# is a set of files there.
#
#   cmake -DSOURCE_DIR=dir -DSTAMP=file -P CheckPlatformCode.cmake
#
# A conditional naming a system (Q_OS_*, __linux__, _WIN32, __APPLE__, __unix__, __GLIBC__), a system's
# feature macro (O_TMPFILE, MADV_*, SYNC_FILE_RANGE_*) or a window system (LUMORA_HAVE_XCB, QT_CONFIG(xcb))
# counts, in a platform file without a system's suffix too; so does a system's own header (<malloc.h>,
# <sys/mman.h>, <xcb/...>, <windows.h>) outside the platform folder.
cmake_minimum_required(VERSION 3.25)

set(system_words "Q_OS_[A-Z0-9_]+|__linux__|__linux|_WIN32|_WIN64|__APPLE__|__unix__|__unix|__GLIBC__|O_TMPFILE"
                 "|MADV_[A-Z]+|SYNC_FILE_RANGE_[A-Z]+|LUMORA_HAVE_XCB|QT_CONFIG\\(xcb\\)")
string(JOIN "" system_words ${system_words})
set(system_headers "^(malloc\\.h|sys/mman\\.h|xcb/.*|X11/.*|windows\\.h|winsock2?\\.h|io\\.h)$")

file(GLOB_RECURSE sources "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(violations "")
foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${source}")
    # Only a system's own file of the platform folder may name it.
    if(shown MATCHES "^[^/]+/platform/(.+/)?[^/]+_(linux|posix|windows|xcb|portable)\\.cpp$")
        continue()
    endif()
    set(platform_folder FALSE)
    if(shown MATCHES "^[^/]+/platform/")
        set(platform_folder TRUE)
    endif()
    file(STRINGS "${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif)[ \t(]" AND line MATCHES "(${system_words})")
            string(STRIP "${line}" text)
            list(APPEND violations "  ${shown}:${number}: ${text}")
        elseif(NOT platform_folder AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
            if(CMAKE_MATCH_1 MATCHES "${system_headers}")
                string(STRIP "${line}" text)
                list(APPEND violations "  ${shown}:${number}: ${text}")
            endif()
        endif()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n" text)
    message(FATAL_ERROR "What differs between systems belongs in src/platform (NAME_linux.cpp, NAME_posix.cpp, "
                        "NAME_portable.cpp beside NAME.h):\n${text}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
