# The program as `cmake --install` lays it out, run from a temporary prefix (see the script).
add_test(NAME InstalledProgram.RunsTheVersionAndAHeadlessUpdateOfTheDemo
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/InstalledProgramTest.sh ${CMAKE_BINARY_DIR})
set(install_test_env "")
if(LUMORA_SANITIZE)
    set(install_test_env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
        "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
set_tests_properties(InstalledProgram.RunsTheVersionAndAHeadlessUpdateOfTheDemo PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 300 ENVIRONMENT "${install_test_env}")
