# --profile with every command and --headless --all-profiles, as processes against the reference server.
lumora_add_test(NAME profile_runs_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProfileRunsTest.cpp
    LIBS lumora_platform)
add_dependencies(profile_runs_tests lumora-patcher)
