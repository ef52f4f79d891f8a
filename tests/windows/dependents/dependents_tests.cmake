lumora_add_test(NAME dependents_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DependentsTest.cpp
    LIBS lumora_windows)
