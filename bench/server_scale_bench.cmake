# One server holding 1000 sessions at once, driven by the load client. Runs the reference server, so it
# needs the test helper that starts it (built with the tests).
if(TARGET lumora_test_support)
    add_executable(server_scale_bench ${CMAKE_CURRENT_LIST_DIR}/ServerScaleBench.cpp)
    target_link_libraries(server_scale_bench PRIVATE lumora_build_settings lumora_bench_support lumora_test_support)
    add_dependencies(server_scale_bench lumora-server lumora-publish lumora-load lumora-demo-distribution)
endif()
