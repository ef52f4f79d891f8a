/*
 * Sets up process-wide state once, on the first call of instance(), and gives the fuzz targets
 * their helpers. The constructor points the shared LumoraContext at folders below one temporary
 * root and lends it a prompter and a preferences store; the destructor takes the store back. Setup
 * and freshFolder() report failure through check(), which ends the process.
 */
#include "FuzzEnvironment.h"

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

namespace {

class QuietPrompter : public Prompter {
public:
    DialogButton showMessageDialog(const MessageDialogRequest&) override { return DialogButton::Action; }
    void showMessage(const QString&) override {}
    QString chooseFolder(const QString&) override { return {}; }
};

// The environment variable's value is taken untested; a folder that cannot be used shows up in the
// constructor's isValid() check.
QString temporaryBase() {
    const QString chosen = qEnvironmentVariable("LUMORA_FUZZ_TMP");
    if (!chosen.isEmpty())
        return chosen;
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return shm.absoluteFilePath();
    return QDir::tempPath();
}

} // namespace

FuzzEnvironment& FuzzEnvironment::instance() {
    static FuzzEnvironment environment;
    return environment;
}

FuzzEnvironment::FuzzEnvironment()
    : m_dir(std::make_unique<QTemporaryDir>(temporaryBase() + QStringLiteral("/lumora-fuzz-XXXXXX"))) {
    check(m_dir->isValid(), "the temporary folder can be made", m_dir->errorString());
    // Static because the platform is given its address: it is constructed before the environment
    // is complete, so it is destroyed after it.
    static QuietPrompter prompter;
    LumoraContext::current().platform.setPrompter(&prompter);
    const QString prefsFolder = freshFolder(QStringLiteral("prefs"));
    LumoraContext::current().platform.setPreferencesFolder(prefsFolder);
    LumoraContext::current().platform.setDataFolder(freshFolder(QStringLiteral("data")));
    LumoraContext::current().platform.setApplicationFolder(freshFolder(QStringLiteral("app")));
    LumoraContext::current().resetToDefaults();
    m_prefs = std::make_unique<LumoraPreferences>();
    m_prefs->theFile = LumoraPreferences::defaultFile();
    LumoraContext::current().installation.preferences = m_prefs.get();
}

FuzzEnvironment::~FuzzEnvironment() {
    // The context holds a plain pointer, so it is cleared here, before the members, and with them
    // the store, are destroyed.
    LumoraContext::current().installation.preferences = nullptr;
}

QString FuzzEnvironment::root() const {
    return m_dir->path();
}

QString FuzzEnvironment::freshFolder(const QString& name) const {
    const QString path = root() + u'/' + name;
    QDir folder(path);
    if (folder.exists())
        folder.removeRecursively();
    check(QDir().mkpath(path), "a fresh folder can be made", path);
    return path;
}

void FuzzEnvironment::check(bool holds, const char* property, const QString& detail) {
    if (holds)
        return;
    std::fprintf(stderr, "\n*** property failed: %s\n", property);
    if (!detail.isEmpty()) {
        // Control characters are shown as \uNNNN, so that the detail prints whole.
        QString shown;
        for (const QChar c : detail) {
            if (c.unicode() < 0x20 && c != u'\n')
                shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                shown += c;
        }
        std::fprintf(stderr, "*** %s\n", shown.toUtf8().constData());
    }
    // abort() need not flush streams and runs no destructors.
    std::fflush(stderr);
    std::abort();
}

// The separator must not be empty, or the search would never advance. Cutting "a;;b;" at ";" gives
// "a", "", "b" and "".
QList<QByteArray> FuzzEnvironment::split(const QByteArray& input, const QByteArray& separator) {
    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = input.indexOf(separator, from);
        if (at < 0) {
            pieces.append(input.mid(from));
            return pieces;
        }
        pieces.append(input.mid(from, at - from));
        from = at + separator.size();
    }
}
