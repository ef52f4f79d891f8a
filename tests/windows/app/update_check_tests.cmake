# lumora-patcher --check and --distribution run as processes against the reference server.
lumora_add_test(NAME update_check_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateCheckTest.cpp)
add_dependencies(update_check_tests lumora-patcher)
