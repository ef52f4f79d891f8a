# lumora-patcher schedule as a process, from a folder with blanks, with a stand-in systemctl, and a
# background run's desktop notification on a session bus of the test's own.
lumora_add_test(NAME schedule_command_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScheduleCommandTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/windows/app/BackgroundNotificationTest.cpp)
add_dependencies(schedule_command_tests lumora-patcher)
