# Every program and subcommand on the command line: --help, --version, bad usage, as processes.
lumora_add_test(NAME command_line_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp
    LIBS lumora_windows)
add_dependencies(command_line_tests lumora-patcher lumora-server lumora-publish lumora-load lumora-demo-distribution)
