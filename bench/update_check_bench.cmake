# Whole unattended up-to-date runs and complete checks at two sizes, against md5sum of the same files. Runs
# the reference server, so it needs the test helper that starts it (built with the tests).
if(TARGET lumora_test_support)
    add_executable(update_check_bench ${CMAKE_CURRENT_LIST_DIR}/UpdateCheckBench.cpp)
    target_link_libraries(update_check_bench PRIVATE lumora_build_settings lumora_bench_support lumora_test_support)
    target_compile_definitions(update_check_bench PRIVATE LUMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(update_check_bench lumora-server lumora-publish lumora-patcher)
endif()
