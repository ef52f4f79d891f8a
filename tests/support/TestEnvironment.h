#pragma once

#include <memory>

#include <QString>
#include <QTemporaryDir>

#include "platform/FileItem.h"
#include "support/ScriptedPrompter.h"

class LumoraPreferences;
class PlatformServices;
class Trash;

/// A fresh world for one test: a temporary game folder, application folder, preferences folder, data
/// folder and home trash, the program-wide globals at their defaults, a scripted prompter and a new
/// preferences store (not loaded; its saves go to the preferences folder). Everything is put back when
/// the object goes away.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString gamePath() const { return m_dir.path() + QStringLiteral("/World of Warcraft"); }
    QString appPath() const { return m_dir.path() + QStringLiteral("/app"); }
    QString prefsPath() const { return m_dir.path() + QStringLiteral("/prefs"); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/xdg-data"); }
    FileItem game() const { return FileItem::fromPath(gamePath()); }
    /// The platform services of this world (its folders, prompter and trash), for a context of its own.
    const PlatformServices& platform() const;

    /// Creates the game folder with Interface, AddOns and DisabledAddOns and makes it the known game folder.
    void makeGameFolder();
    /// Writes a file below the game folder (relative name with "\" or "/"), creating folders.
    void writeGameFile(const QString& relativeName, const QByteArray& contents);
    QByteArray readGameFile(const QString& relativeName) const;
    bool gameFileExists(const QString& relativeName) const;

    ScriptedPrompter prompter;
    LumoraPreferences* prefs = nullptr;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldDataHome;
    QByteArray m_oldConfigHome;
    std::unique_ptr<LumoraPreferences> m_prefs;
};
