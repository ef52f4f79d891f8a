#pragma once

#include <string>

#include <QString>
#include <QStringList>

/// What a run of a program left: how it ended and what it wrote.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
    bool crashed = false;

    /// The lines of standard output, empty ones left out.
    QStringList lines() const;
    QString lastLine() const;
    /// The exit status and both outputs, for a failed assertion's message.
    std::string describe() const;
};

std::string describe(const Outcome& outcome);
