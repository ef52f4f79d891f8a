lumora_add_test(NAME net_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ParsingTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SessionTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RetrieveDistroTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ReferenceServerTest.cpp
    LIBS lumora_net)
