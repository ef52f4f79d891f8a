# lumora-patcher --headless run as a process against the reference server.
lumora_add_test(NAME headless_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/HeadlessRunTest.cpp)
add_dependencies(headless_tests lumora-patcher)
