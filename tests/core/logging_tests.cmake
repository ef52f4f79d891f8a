lumora_add_test(NAME logging_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggingClassTest.cpp
    LIBS lumora_core)
