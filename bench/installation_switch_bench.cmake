# The main window's switch between two kept installations of 60,000 stored files each.
add_executable(installation_switch_bench ${CMAKE_CURRENT_LIST_DIR}/InstallationSwitchBench.cpp)
target_link_libraries(installation_switch_bench PRIVATE lumora_build_settings lumora_windows)
