# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which Qt needs).
# The libraries built for Windows are found in the prefixes named by LUMORA_WIN_PREFIXES (":"-separated,
# from the environment so that CMake's own try_compile projects see them too); nothing of the Linux
# system's libraries is ever picked up.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-ranlib CACHE FILEPATH "")

# Kept in the cache too, for when the build runs CMake again without the environment.
if(DEFINED ENV{LUMORA_WIN_PREFIXES})
    set(LUMORA_WIN_PREFIXES "$ENV{LUMORA_WIN_PREFIXES}" CACHE STRING "Prefixes of the libraries built for Windows")
endif()
set(lumora_win_prefixes "")
if(LUMORA_WIN_PREFIXES)
    string(REPLACE ":" ";" lumora_win_prefixes "${LUMORA_WIN_PREFIXES}")
endif()
# pkg-config looks at the Windows libraries only.
set(lumora_pkg_dirs "")
foreach(prefix IN LISTS lumora_win_prefixes)
    list(APPEND lumora_pkg_dirs "${prefix}/lib/pkgconfig")
endforeach()
string(REPLACE ";" ":" lumora_pkg_dirs "${lumora_pkg_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${lumora_pkg_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${lumora_win_prefixes})
list(APPEND CMAKE_PREFIX_PATH ${lumora_win_prefixes})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CMake 3.25 crashes on a try_run while cross-compiling without an emulator; Wine runs the test programs.
if(DEFINED ENV{LUMORA_WIN_EMULATOR})
    set(LUMORA_WIN_EMULATOR "$ENV{LUMORA_WIN_EMULATOR}" CACHE FILEPATH "Runs a Windows program here (Wine)")
endif()
if(LUMORA_WIN_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMORA_WIN_EMULATOR})
endif()
