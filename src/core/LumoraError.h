#pragma once

#include <stdexcept>

#include <QString>
#include <QStringList>

/// An error that no code is expected to catch: it travels to the application's handler of unhandled
/// errors, which logs its number, message and the call stack captured where it was raised.
class LumoraError : public std::runtime_error {
public:
    LumoraError(int number, const QString& message);

    int number() const { return m_number; }
    QString message() const { return m_message; }
    QStringList stackTrace() const { return m_stack; }

    /// The call stack of the caller, one frame per line.
    static QStringList captureStack();

private:
    int m_number;
    QString m_message;
    QStringList m_stack;
};
