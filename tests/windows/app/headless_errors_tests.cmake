# What lumora-patcher --headless tells on standard error when an update fails.
lumora_add_test(NAME headless_errors_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/HeadlessErrorsTest.cpp)
add_dependencies(headless_errors_tests lumora-patcher)
