# lumora-patcher profiles detect over a home folder of 200,000 files, in the process and as a whole run.
add_executable(profiles_detect_bench ${CMAKE_CURRENT_LIST_DIR}/ProfilesDetectBench.cpp)
target_link_libraries(profiles_detect_bench PRIVATE lumora_build_settings lumora_bench_support lumora_install)
target_compile_definitions(profiles_detect_bench PRIVATE LUMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(profiles_detect_bench lumora-patcher)
