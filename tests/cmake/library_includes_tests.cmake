# The rule table of cmake/LumoraLibraryRules.cmake, tried on one include at a time: each forbidden edge
# of the picture in docs/ARCHITECTURE.md fails the check with the file, its line, the include and the rule;
# an allowed one passes.
# name | file | line | verdict | what the message says
set(library_include_cases
    "WindowsIncludesUi|src/windows/main/A.cpp|#include \"ui/QtViewFactory.h\"|fail|windows may include only .* \\(not ui\\)"
    "WindowsIncludesWidgetsClass|src/windows/A.h|#include <QDialog>|fail|windows may use only the Qt modules QtCore \\(not QtWidgets\\)"
    "WindowsIncludesGuiByFolder|src/windows/about/A.cpp|#include <QtGui/QColor>|fail|\\(not QtGui\\)"
    "WindowsIncludesGuiLowerCase|src/windows/A.cpp|#  include <qcolor.h>|fail|\\(not QtGui\\)"
    "WindowsIncludesWidgetsModule|src/windows/A.cpp|#include <QtWidgets>|fail|\\(not QtWidgets\\)"
    "CoreIncludesGui|src/core/A.cpp|#include <QColor>|fail|core may use only the Qt modules QtCore \\(not QtGui\\)"
    "CoreIncludesLayout|src/core/A.cpp|#include \"layout/GamePlace.h\"|fail|core may include only platform \\(not layout\\)"
    "PlatformIncludesCore|src/platform/A.cpp|#include \"core/LumoraError.h\"|fail|\\(not core\\)"
    "PlatformIncludesGui|src/platform/A.cpp|#include <QGuiApplication>|fail|\\(not QtGui\\)"
    "NetIncludesAddons|src/net/A.cpp|#include \"addons/AddOnTOC.h\"|fail|net may include only .* \\(not addons\\)"
    "AddonsIncludesNet|src/addons/A.cpp|#include \"net/DownloadResult.h\"|fail|\\(not net\\)"
    "LayoutIncludesNetwork|src/layout/A.cpp|#include <QTcpSocket>|fail|\\(not QtNetwork\\)"
    "InstallIncludesWindows|src/install/A.cpp|#include \"windows/ProgramWindows.h\"|fail|\\(not windows\\)"
    "NetIncludesOpenSsl|src/net/A.cpp|#include <openssl/md5.h>|fail|net may use only the third-party parts: zlib \\(not OpenSSL\\)"
    "CoreIncludesPcre2|src/core/A.cpp|#include <pcre2.h>|fail|\\(not PCRE2\\)"
    "UiIncludesXcb|src/ui/main/A.cpp|#include <xcb/xcb.h>|fail|ui may use only the third-party parts: none \\(not xcb\\)"
    "WindowsIncludesCli|src/windows/app/A.cpp|#include \"cli/TerminalPrompter.h\"|fail|windows may include only .* \\(not cli\\)"
    "CliIncludesUi|src/cli/A.cpp|#include \"ui/QtPrompter.h\"|fail|cli may include only .* \\(not ui\\)"
    "CliIncludesWidgets|src/cli/A.cpp|#include <QApplication>|fail|cli may use only the Qt modules QtCore \\(not QtWidgets\\)"
    "UiIncludesCli|src/ui/A.cpp|#include \"cli/CommandServices.h\"|fail|ui may include only .* \\(not cli\\)"
    "CliIncludesWindows|src/cli/A.cpp|#include \"windows/app/CommandLine.h\"|pass|"
    "AppIncludesCli|src/app/main.cpp|#include \"cli/AddonsCommand.h\"|pass|"
    "CoreIncludesAModuleNoLibraryUses|src/core/A.cpp|#include <QSqlDatabase>|fail|\\(not QtSql\\)"
    "PlatformGuiIncludesGui|src/platform/gui/A.cpp|#include <QtGui/qguiapplication_platform.h>|pass|"
    "UiIncludesWindowsAndPlatformGui|src/ui/main/A.cpp|#include \"platform/gui/HeldKeys.h\"|pass|"
    "WindowsIncludesInstall|src/windows/installer/A.cpp|#include \"install/Extraction.h\"|pass|"
    "WindowsIncludesCoreByFolder|src/windows/A.cpp|#include <QtCore/QString>|pass|"
    "InstallIncludesZlibAndItsOwn|src/install/A.cpp|#include <zlib.h>|pass|"
    "AppIncludesUi|src/app/main.cpp|#include \"ui/QtApplication.h\"|pass|")
list(JOIN LUMORA_QT_MODULE_DIRS "|" qt_module_dirs)
foreach(case IN LISTS library_include_cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 file)
    list(GET fields 2 line)
    list(GET fields 3 verdict)
    list(GET fields 4 message)
    add_test(NAME LibraryIncludes.${name}
             COMMAND ${CMAKE_COMMAND} -DCHECK=${CMAKE_SOURCE_DIR}/cmake/CheckLibraryIncludes.cmake
                     -DWORK=${CMAKE_CURRENT_BINARY_DIR}/library-includes/${name} -DFILE=${file} "-DLINE=${line}"
                     -DEXPECT=${verdict} "-DMESSAGE=${message}" "-DQT_MODULE_DIRS=${qt_module_dirs}"
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/scripts/RunBuildCheck.cmake)
endforeach()
