lumora_add_test(NAME interrupt_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/InterruptNotifierTest.cpp
    LIBS lumora_platform)
