# The background schedule's systemd user units, with a stand-in systemctl and systemd-analyze verify.
lumora_add_test(NAME systemd_timer_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SystemdUserTimerTest.cpp
    LIBS lumora_platform)
