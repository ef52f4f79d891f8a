# One server against hostile crowds (1000 clients that read nothing, 5000 that send one byte), driven by
# the load client, while a real client is served. Runs the reference server (the test helper starts it).
if(TARGET lumora_test_support)
    add_executable(server_hostile_bench ${CMAKE_CURRENT_LIST_DIR}/ServerHostileBench.cpp)
    target_link_libraries(server_hostile_bench PRIVATE lumora_build_settings lumora_bench_support lumora_test_support)
    add_dependencies(server_hostile_bench lumora-server lumora-publish lumora-load lumora-demo-distribution)
endif()
