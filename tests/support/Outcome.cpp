/*
 * Cuts a run's captured output into lines and formats it for messages.
 */
#include "support/Outcome.h"

QStringList Outcome::lines() const {
    return out.split(u'\n', Qt::SkipEmptyParts);
}

QString Outcome::lastLine() const {
    // Trailing blank lines do not count: "a\nb\n\n" gives "b".
    const QStringList all = lines();
    return all.isEmpty() ? QString() : all.last();
}

std::string Outcome::describe() const {
    return "exit " + std::to_string(exitCode) + "\n--- stdout\n" + out.toStdString() + "\n--- stderr\n" +
           err.toStdString();
}

std::string describe(const Outcome& outcome) {
    return outcome.describe();
}
