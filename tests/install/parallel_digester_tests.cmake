lumora_add_test(NAME parallel_digester_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ParallelFileDigesterTest.cpp
    LIBS lumora_install)
