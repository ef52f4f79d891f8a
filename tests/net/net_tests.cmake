lumora_add_test(NAME net_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ParsingTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SessionTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RetrieveDistroTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ReferenceServerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DownloadResultTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DownloadedBlocks.h
    LIBS lumora_net)
