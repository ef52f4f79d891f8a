# lumora-patcher --headless with the upload after the update, run as a process against the reference server.
lumora_add_test(NAME headless_upload_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/HeadlessUploadTest.cpp)
add_dependencies(headless_upload_tests lumora-patcher)
