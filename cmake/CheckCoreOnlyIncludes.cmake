# Fails when a source below SOURCE_DIR includes a header of a Qt module that the folder's library must not
# use. The library not linking those modules is not enough: their headers are still found through the
# include paths that every Qt target shares (<QtWidgets/QWidget> resolves from the Qt include root).
#
#   cmake -DSOURCE_DIR=dir -DMODULE_DIRS="dir;dir" -DALLOWED_DIR=dir -DSTAMP=file -P CheckCoreOnlyIncludes.cmake
#
# MODULE_DIRS are the forbidden modules' header folders (QtWidgets, QtGui); a header of one of them is
# forbidden whether it is written with its folder (<QtWidgets/QDialog>), as a class header (<QDialog>) or
# as a lower-case file (<qdialog.h>). A name that ALLOWED_DIR (QtCore) also has stays allowed.
cmake_minimum_required(VERSION 3.25)

set(forbidden_modules "")
set(forbidden_names "")
foreach(dir IN LISTS MODULE_DIRS)
    get_filename_component(module "${dir}" NAME)
    list(APPEND forbidden_modules "${module}")
    file(GLOB headers RELATIVE "${dir}" "${dir}/*")
    list(APPEND forbidden_names ${headers})
endforeach()
file(GLOB allowed RELATIVE "${ALLOWED_DIR}" "${ALLOWED_DIR}/*")
if(allowed)
    list(REMOVE_ITEM forbidden_names ${allowed})
endif()

file(GLOB_RECURSE sources "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(violations "")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
        set(bad FALSE)
        foreach(module IN LISTS forbidden_modules)
            if(header STREQUAL module OR header MATCHES "^${module}/")
                set(bad TRUE)
            endif()
        endforeach()
        if(NOT header MATCHES "/" AND header IN_LIST forbidden_names)
            set(bad TRUE)
        endif()
        if(bad)
            file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${source}")
            list(APPEND violations "  ${shown}: #include ${header}")
        endif()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n" text)
    message(FATAL_ERROR "The window logic must stay free of widgets and of Qt Gui (its views live in src/ui):\n${text}")
endif()
file(TOUCH "${STAMP}")
