# The game-data upload against the reference server, on real temporary game folders. The helper program
# uploads once and kills itself at a chosen moment of the file rewrite.
add_executable(upload_kill_child ${CMAKE_CURRENT_LIST_DIR}/UploadKillChild.cpp)
target_link_libraries(upload_kill_child PRIVATE lumora_build_settings lumora_net)
lumora_add_test(NAME upload_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataUploadTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ScriptedServer.h
    LIBS lumora_net)
add_dependencies(upload_tests upload_kill_child)
target_compile_definitions(upload_tests PRIVATE UPLOAD_KILL_CHILD="$<TARGET_FILE:upload_kill_child>")
