lumora_add_test(NAME tools_publish_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PublishTest.cpp
    LIBS lumora_tools)
add_dependencies(tools_publish_tests lumora-demo-distribution)
