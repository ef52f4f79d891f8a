lumora_add_test(NAME toc_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TocParserTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/TocGraphTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/TocFlavorTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/TocEscapesTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/DependencyRulesTest.cpp
    LIBS lumora_addons)
