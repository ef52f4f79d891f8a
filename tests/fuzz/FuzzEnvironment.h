#pragma once

#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>

class LumoraPreferences;
class QTemporaryDir;

/// What every fuzz target sets up once per process: a private temporary folder (removed at exit, left
/// behind by a crash; scripts/fuzz.sh gives each run one of its own and removes it) that
/// serves as the preferences, data and application folder, a prompter that answers every question with
/// its default and keeps nothing, and an in-memory preferences store as the installation's preferences. The folder lies
/// in $LUMORA_FUZZ_TMP when set, else in /dev/shm when it can be written (saves wait for the disk), else in the
/// system's temporary folder.
class FuzzEnvironment {
public:
    static FuzzEnvironment& instance();

    QString root() const;
    LumoraPreferences& prefs() { return *m_prefs; }
    /// An empty folder of that name below the root; what an earlier call left there is removed.
    QString freshFolder(const QString& name) const;

    /// A property of the code under test: when it does not hold, the target stops with the message,
    /// which libFuzzer reports as a crash with its reproducer.
    static void check(bool holds, const char* property, const QString& detail = QString());

    /// The input cut at every occurrence of the separator (an empty input gives one empty piece).
    static QList<QByteArray> split(const QByteArray& input, const QByteArray& separator);

private:
    FuzzEnvironment();
    ~FuzzEnvironment();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LumoraPreferences> m_prefs;
};
