lumora_add_test(NAME parallel_steps_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ParallelStepsTest.cpp
    LIBS lumora_install)
