#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

/// What a program run on a pseudo-terminal did: its exit status (-1 when it did not exit by itself) and
/// everything the terminal showed.
struct TerminalOutcome {
    int exitCode = -1;
    QString shown;
};

/// Runs the program with the arguments and the environment on a pseudo-terminal, types the answer and a line
/// end the first time the terminal shows the prompt, and waits (a minute at most) for the program to close it.
TerminalOutcome runOnTerminal(const QString& program, const QStringList& arguments,
                              const QProcessEnvironment& environment, const QByteArray& answer,
                              const QByteArray& prompt = QByteArrayLiteral("[y/N] "));
