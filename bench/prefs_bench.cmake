add_executable(prefs_bench ${CMAKE_CURRENT_LIST_DIR}/PrefsBench.cpp)
target_link_libraries(prefs_bench PRIVATE lumora_build_settings lumora_core)
