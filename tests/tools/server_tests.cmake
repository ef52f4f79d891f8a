lumora_add_test(NAME tools_server_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/WireClient.cpp ${CMAKE_CURRENT_LIST_DIR}/WireClient.h
    LIBS lumora_tools Qt6::Network)
