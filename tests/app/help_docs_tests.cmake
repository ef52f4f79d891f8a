# The manual pages and shell completions made at build time from the programs' --help (see the script).
if(NOT CMAKE_CROSSCOMPILING)
    add_test(NAME HelpDocs.ListEveryOptionAndRenderAnyText
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/HelpDocsTest.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
endif()
