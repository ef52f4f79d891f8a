# The Debian packages: `cpack -G DEB` in a build folder makes lumora-patcher_VERSION_ARCH.deb (the updater,
# its desktop entry, icon, metainfo, manual page and completions) and lumora-server_VERSION_ARCH.deb (the
# server and publisher, their manual pages and completions, the unit and the example configuration) from
# the install rules of the components "patcher" and "server" and the documentation installed here.
# scripts/package.sh builds them with Debian's build flags.

set(LUMORA_PACKAGE_MAINTAINER "Lumora Patcher developers <lumora-patcher@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

# Each package's documentation folder, as Debian names it: the package's name, not the project's. Both
# carry the copyright and the changelog; the server's README is the tools' manual.
set(lumora_changelog ${CMAKE_SOURCE_DIR}/cmake/debian/changelog)
set(lumora_changelog_gz ${CMAKE_BINARY_DIR}/package/changelog.gz)
# Debian keeps a package's changelog compressed, without a time stamp in the gzip header (-n), so that the
# same sources make the same package.
add_custom_command(OUTPUT ${lumora_changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${lumora_changelog} ${CMAKE_BINARY_DIR}/package/changelog
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/package/changelog
    DEPENDS ${lumora_changelog}
    COMMENT "Compressing the package's changelog"
    VERBATIM)
add_custom_target(lumora_package_changelog ALL DEPENDS ${lumora_changelog_gz})
foreach(component patcher server)
    set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/lumora-${component})
    install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${lumora_changelog_gz} DESTINATION ${docdir}
            COMPONENT ${component})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lumora-patcher
        COMPONENT patcher)
install(FILES ${CMAKE_SOURCE_DIR}/tools/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lumora-server
        COMPONENT server)

set(CPACK_PACKAGE_NAME lumora-patcher)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${LUMORA_PACKAGE_MAINTAINER}")
# Wrapped for a terminal as Debian's descriptions are; CPack marks the blank line.
# Two packages from one build: the updater for players, the server and publisher for whoever hosts the
# compilation.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL patcher server)
set(CPACK_DEBIAN_PATCHER_PACKAGE_NAME lumora-patcher)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME lumora-server)
# The synopsis, then the text wrapped for a terminal as Debian's descriptions are (no package-wide summary,
# which CPack would put before each).
set(CPACK_COMPONENT_PATCHER_DESCRIPTION
    "updater and addon manager for the Lumora addon compilation
Lumora Patcher keeps the Lumora compilation of World of Warcraft interface
addons in the game's Interface/AddOns folder equal to the release on its
update server, and manages every installed addon. It installs the addons the
user chooses and keeps a backup of each file it replaces. It runs as a
desktop program or, with --headless, as one unattended update.")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "update server and publisher for the Lumora addon compilation
lumora-server serves the distributions of the Lumora addon compilation to
Lumora Patcher, with a hardened systemd unit and an example configuration
that listens on loopback only. lumora-publish writes the distributions into
the store the server reads.")
# Both come from one source, whose changelog they carry.
set(CPACK_DEBIAN_PACKAGE_SOURCE lumora-patcher)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# Packages install below /usr, whatever CMAKE_INSTALL_PREFIX says for `cmake --install`, with folders
# 0755 whatever the umask.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The programs go in stripped; their debug information stays in the build folder.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME lumora-patcher)
# lumora-patcher_VERSION_ARCH.deb and lumora-server_VERSION_ARCH.deb; the architecture is dpkg's own (dpkg --print-architecture), CPack's default.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMORA_PACKAGE_MAINTAINER}")
# An updater beside a game, not a game: Debian's "games" section is for packages that install one.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are the packages of the shared libraries the programs link, as dpkg-shlibdeps (dpkg-dev)
# finds them, with the versions those libraries need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Control files with the modes Debian gives them, whatever the umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Checked when cpack runs: the changelog's newest entry must be the version being packaged.
set(CPACK_LUMORA_CHANGELOG ${lumora_changelog})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/LumoraPackageCheck.cmake)

include(CPack)
