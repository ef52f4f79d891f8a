# What each library of src/ may include: the picture under "Libraries and what each may use" in
# docs/ARCHITECTURE.md as a table, read by CheckLibraryIncludes.cmake before the libraries are built.
# Change the two together.
#
# A library is a folder of src/ (platform/gui is one of its own). For each:
#   LUMORA_RULE_<library>_USES        the libraries whose headers it may include (itself aside)
#   LUMORA_RULE_<library>_QT          the Qt modules whose headers it may include
#   LUMORA_RULE_<library>_THIRD_PARTY the third-party parts whose headers it may include
# The third-party parts are known by their headers (LUMORA_THIRD_PARTY_<part>, a regular expression);
# any other header in <> (the standard library, the system's) is left to CheckPlatformCode.cmake.

set(LUMORA_LIBRARIES platform platform/gui core layout net addons install windows cli ui app)

set(LUMORA_THIRD_PARTY_PARTS libxml2 OpenSSL zlib libarchive PCRE2 QtKeychain xcb)
set(LUMORA_THIRD_PARTY_libxml2 "^libxml/")
set(LUMORA_THIRD_PARTY_OpenSSL "^openssl/")
set(LUMORA_THIRD_PARTY_zlib "^(zlib|zconf)\\.h$")
set(LUMORA_THIRD_PARTY_libarchive "^archive(_entry)?\\.h$")
set(LUMORA_THIRD_PARTY_PCRE2 "^pcre2\\.h$")
set(LUMORA_THIRD_PARTY_QtKeychain "^qt6keychain/")
set(LUMORA_THIRD_PARTY_xcb "^(xcb|X11)/")

set(LUMORA_RULE_platform_USES "")
set(LUMORA_RULE_platform_QT QtCore QtDBus)
set(LUMORA_RULE_platform_THIRD_PARTY QtKeychain)

set(LUMORA_RULE_platform/gui_USES platform)
set(LUMORA_RULE_platform/gui_QT QtCore QtGui)
set(LUMORA_RULE_platform/gui_THIRD_PARTY xcb)

set(LUMORA_RULE_core_USES platform)
set(LUMORA_RULE_core_QT QtCore)
set(LUMORA_RULE_core_THIRD_PARTY libxml2)

set(LUMORA_RULE_layout_USES platform core)
set(LUMORA_RULE_layout_QT QtCore)
set(LUMORA_RULE_layout_THIRD_PARTY "")

set(LUMORA_RULE_net_USES platform core layout)
set(LUMORA_RULE_net_QT QtCore QtNetwork)
set(LUMORA_RULE_net_THIRD_PARTY zlib)

set(LUMORA_RULE_addons_USES platform core layout)
set(LUMORA_RULE_addons_QT QtCore)
set(LUMORA_RULE_addons_THIRD_PARTY PCRE2)

set(LUMORA_RULE_install_USES platform core layout addons net)
set(LUMORA_RULE_install_QT QtCore)
set(LUMORA_RULE_install_THIRD_PARTY OpenSSL zlib libarchive)

set(LUMORA_RULE_windows_USES platform core layout addons net install)
set(LUMORA_RULE_windows_QT QtCore)
# The main window reads the release tag out of "Lumora.txt" with a regular expression.
set(LUMORA_RULE_windows_THIRD_PARTY PCRE2)

set(LUMORA_RULE_cli_USES platform core layout addons net install windows)
set(LUMORA_RULE_cli_QT QtCore)
set(LUMORA_RULE_cli_THIRD_PARTY "")

set(LUMORA_RULE_ui_USES platform platform/gui core layout addons net install windows)
set(LUMORA_RULE_ui_QT QtCore QtGui QtWidgets)
set(LUMORA_RULE_ui_THIRD_PARTY "")

set(LUMORA_RULE_app_USES platform platform/gui core layout addons net install windows cli ui)
set(LUMORA_RULE_app_QT QtCore QtGui QtWidgets)
set(LUMORA_RULE_app_THIRD_PARTY "")
