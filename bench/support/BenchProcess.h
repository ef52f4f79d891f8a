#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

/// Running whole programs for the benchmarks that time what a user waits for: one process from its start
/// to its end, with its peak resident size and, when wanted, each line of its standard output with the
/// time it arrived.
namespace BenchProcess {

struct Result {
    bool ok = false;
    int exitCode = -1;
    double seconds = 0;
    long maxRssKb = 0;
    /// Each line the program wrote to standard output, with the seconds since its start.
    std::vector<std::pair<double, std::string>> lines;
};

/// Runs the program (args[0], an absolute path) to its end in the working folder (empty: this one). Its
/// standard output is read line by line when readOutput is set, else thrown away; its standard error
/// goes to errorFile.
Result run(const std::vector<std::string>& args, const std::vector<std::string>& environment, bool readOutput,
           const QString& errorFile, const QString& workingFolder = {});

/// This process's environment without a display, a session bus or the per-user folders, which point
/// into home (home/config and home/data) instead.
std::vector<std::string> environmentWithHome(const QString& home);

/// The median of the values (the mean of the middle two for an even count).
double median(std::vector<double> values);

/// A size the kernel gives in the process's status ("VmRSS", "VmHWM"), in MB; -1 when it cannot be read.
double statusMb(qint64 pid, const char* key);

/// The value of "key=value" in the load client's summary line; empty when it is not there.
QString summaryField(const QByteArray& summary, const char* key);

} // namespace BenchProcess
