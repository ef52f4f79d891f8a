#pragma once

#include <ostream>

#include <QString>

// Lets GoogleTest print Qt texts (and lists of them) readably in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
