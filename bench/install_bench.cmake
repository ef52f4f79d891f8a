# A whole first install with the unattended program against tar -xzf of the same tree. Runs the reference
# server, so it needs the test helper that starts it (built with the tests).
if(TARGET lumora_test_support)
    add_executable(install_bench ${CMAKE_CURRENT_LIST_DIR}/InstallBench.cpp)
    target_link_libraries(install_bench PRIVATE lumora_build_settings lumora_bench_support lumora_test_support)
    target_compile_definitions(install_bench PRIVATE LUMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(install_bench lumora-server lumora-publish lumora-patcher)
endif()
