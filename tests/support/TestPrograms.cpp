/*
 * Joins fixed program names to the build folder; an empty LUMORA_BINARY_DIR counts as unset.
 */
#include "support/TestPrograms.h"

QString buildFolder() {
    const QString binary = qEnvironmentVariable("LUMORA_BINARY_DIR");
    return binary.isEmpty() ? QStringLiteral(LUMORA_BINARY_DIR) : binary;
}

QString programPath() {
    return buildFolder() + QStringLiteral("/src/lumora-patcher");
}
