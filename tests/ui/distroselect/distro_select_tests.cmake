lumora_add_test(NAME distro_select_tests GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DistroSelectTest.cpp
    LIBS lumora_ui Qt6::Network)
