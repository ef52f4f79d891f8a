// The shared main of every test program. GUI tests (built with LUMORA_TEST_GUI) get a QApplication,
// the others a QCoreApplication; a program built with LUMORA_TEST_OWN_APPLICATION makes its own (for
// example to test the application object itself). Listing the tests never creates an application.
#include <cstring>

#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef LUMORA_TEST_GUI
#include <QApplication>
#endif

#include <memory>

#ifdef LUMORA_TEST_OWN_APPLICATION
// Defined by the test program. argc must stay valid for the application's lifetime.
std::unique_ptr<QCoreApplication> lumoraCreateTestApplication(int& argc, char** argv);
#endif

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            listing = true;
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    std::unique_ptr<QCoreApplication> app;
#if defined(LUMORA_TEST_OWN_APPLICATION)
    app = lumoraCreateTestApplication(argc, argv);
#elif defined(LUMORA_TEST_GUI)
    app = std::make_unique<QApplication>(argc, argv);
#else
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
