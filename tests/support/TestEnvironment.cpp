/*
 * Gives a test its own folders, preferences and prompter in place of the user's. The constructor
 * redirects the XDG variables and then the shared LumoraContext; the destructor undoes both.
 * Because that state belongs to the whole process, two of these objects must not overlap. The game
 * folder is separate: a test calls makeGameFolder when the context should know of one.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "platform/Platform.h"

namespace {

// Lets tests use Windows-style names: "Interface\AddOns\X.toc" becomes "Interface/AddOns/X.toc".
QString toPosix(const QString& relativeName) {
    QString path = relativeName;
    path.replace(u'\\', u'/');
    return path;
}

} // namespace

TestEnvironment::TestEnvironment() {
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the destructor relies on that difference.
    m_oldDataHome = qgetenv("XDG_DATA_HOME");
    m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    QDir().mkpath(appPath());
    QDir().mkpath(prefsPath());
    QDir().mkpath(dataHome());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", (root() + QStringLiteral("/xdg-config")).toUtf8());
    // Drops whatever an earlier test left in the shared context before this test's own settings go
    // in.
    LumoraContext::current().resetToDefaults();
    LumoraContext::current().platform.setApplicationFolder(appPath());
    LumoraContext::current().platform.setPreferencesFolder(prefsPath());
    LumoraContext::current().platform.setDataFolder(dataHome() + QStringLiteral("/Lumora"));
    LumoraContext::current().platform.setPrompter(&prompter);
    m_prefs = std::make_unique<LumoraPreferences>();
    // Not loaded, but a save writes where loading would have found the file.
    m_prefs->theFile = FileItem::fromPath(prefsPath() + u'/' + LumoraPreferences::fileName());
    // A plain pointer for tests and the context to use; m_prefs remains the owner.
    prefs = m_prefs.get();
    LumoraContext::current().installation.preferences = prefs;
}

TestEnvironment::~TestEnvironment() {
    LumoraContext::current().resetToDefaults();
    // The prompter is a member of this object, so the context must not keep its address.
    LumoraContext::current().platform.setPrompter(nullptr);
    LumoraContext::current().platform.setApplicationFolder({});
    LumoraContext::current().platform.setPreferencesFolder({});
    LumoraContext::current().platform.setDataFolder({});
    // A variable that was unset is removed again rather than left behind as an empty one.
    if (m_oldDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    if (m_oldConfigHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
}

const PlatformServices& TestEnvironment::platform() const {
    return LumoraContext::current().platform;
}

void TestEnvironment::makeGameFolder() {
    QDir().mkpath(gamePath() + QStringLiteral("/Interface/AddOns"));
    QDir().mkpath(gamePath() + QStringLiteral("/Interface/DisabledAddOns"));
    // Creating the folders is not enough: the context learns the game's location here.
    LumoraContext::current().installation.wowPath = gamePath();
}

void TestEnvironment::writeGameFile(const QString& relativeName, const QByteArray& contents) {
    const QString path = gamePath() + u'/' + toPosix(relativeName);
    // Parent folders are made as needed, so this also works without makeGameFolder.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
}

QByteArray TestEnvironment::readGameFile(const QString& relativeName) const {
    QFile file(gamePath() + u'/' + toPosix(relativeName));
    // A missing file and an empty one both read as empty; gameFileExists tells them apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestEnvironment::gameFileExists(const QString& relativeName) const {
    return QFileInfo::exists(gamePath() + u'/' + toPosix(relativeName));
}
