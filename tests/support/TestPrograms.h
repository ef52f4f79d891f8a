#pragma once

#include <QString>

/// Where the build put its programs: LUMORA_BINARY_DIR from the environment (as ctest runs a test), else
/// the build folder the test program was made in.
QString buildFolder();

/// The updater the build made, for the tests that run it as a user would.
QString programPath();
