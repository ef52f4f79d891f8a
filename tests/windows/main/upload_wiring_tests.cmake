# The game-data upload as the main window starts it, against the reference server on loopback.
lumora_add_test(NAME upload_wiring_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UploadWiringTest.cpp ${CMAKE_SOURCE_DIR}/tests/windows/FakeViews.h
    LIBS lumora_windows)
