# Runs the reference server, so it needs the test helper that starts it (built with the tests).
if(TARGET lumora_test_support)
    add_executable(download_bench ${CMAKE_CURRENT_LIST_DIR}/DownloadBench.cpp)
    target_link_libraries(download_bench PRIVATE lumora_build_settings lumora_net lumora_test_support lumora_bench_support)
    add_dependencies(download_bench lumora-server lumora-publish)
endif()
