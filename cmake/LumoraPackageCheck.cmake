# Read by cpack before it packages (CPACK_PROJECT_CONFIG_FILE): a package whose changelog does not begin
# with the version being packaged would tell its users about another release.
file(READ "${CPACK_LUMORA_CHANGELOG}" lumora_changelog_start LIMIT 200)
string(REGEX MATCH "^[^\n]*" lumora_changelog_top "${lumora_changelog_start}")
set(lumora_changelog_expected "${CPACK_DEBIAN_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION})")
string(FIND "${lumora_changelog_top}" "${lumora_changelog_expected} " lumora_changelog_at)
if(NOT lumora_changelog_at EQUAL 0)
    message(FATAL_ERROR "${CPACK_LUMORA_CHANGELOG}: the newest entry is \"${lumora_changelog_top}\", not "
                        "version ${CPACK_PACKAGE_VERSION}; add an entry for it before packaging")
endif()
