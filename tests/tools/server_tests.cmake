lumora_add_test(NAME tools_server_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ServerLimitsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/WireClient.cpp ${CMAKE_CURRENT_LIST_DIR}/WireClient.h
    LIBS lumora_tools Qt6::Network)
target_compile_definitions(tools_server_tests PRIVATE
    LUMORA_SERVER_CONFIG_EXAMPLE="${CMAKE_SOURCE_DIR}/tools/server/lumora-server.conf.example")
