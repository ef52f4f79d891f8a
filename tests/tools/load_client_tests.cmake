# The load client that the scale test and the server benchmark rely on to find wrong bytes.
lumora_add_test(NAME tools_load_client_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoadClientTest.cpp
    LIBS lumora_tools)
add_dependencies(tools_load_client_tests lumora-load)
