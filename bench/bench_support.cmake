# The deterministic game tree that the benchmarks share.
add_library(lumora_bench_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/support/BenchGameTree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/BenchGameTree.h
    ${CMAKE_CURRENT_LIST_DIR}/support/BenchAddOnFolder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/BenchAddOnFolder.h
    ${CMAKE_CURRENT_LIST_DIR}/support/BenchProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/BenchProcess.h)
target_link_libraries(lumora_bench_support PUBLIC lumora_build_settings lumora_core)
target_include_directories(lumora_bench_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
