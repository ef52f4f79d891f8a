add_executable(toc_bench ${CMAKE_CURRENT_LIST_DIR}/TocBench.cpp)
target_link_libraries(toc_bench PRIVATE lumora_build_settings lumora_addons)
