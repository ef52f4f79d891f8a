#pragma once

#include <QByteArray>
#include <QString>

/// A home folder below a temporary folder with the game installed the ways players on Linux have it: in
/// Wine's default prefix, as a Lutris game, in a Steam Proton prefix. Each method answers the game folder
/// it made (the flavour folder).
class FakeHome {
public:
    explicit FakeHome(QString path);

    QString path() const { return m_path; }
    /// Writes the file below the home folder, with the folders on its way.
    void file(const QString& relative, const QByteArray& contents = QByteArray()) const;

    /// ~/.wine/drive_c/Program Files (x86)/World of Warcraft/FLAVOR with the executable and Interface/AddOns.
    QString wineGame(const QString& flavorFolder, const QString& executable) const;
    /// ~/Games/SLUG/drive_c/..., with Lutris's record of the game and, when id is given, its menu entry.
    QString lutrisGame(const QString& slug, const QString& id, const QString& flavorFolder,
                       const QString& executable) const;
    /// ~/.local/share/Steam/steamapps/compatdata/APPID/pfx/drive_c/..., and ~/.steam/steam a link to
    /// ~/.local/share/Steam as Steam makes it.
    QString steamGame(const QString& appId, const QString& flavorFolder, const QString& executable) const;
    /// The game below a Windows folder tree at root (absolute): ROOT/Program Files (x86)/World of Warcraft.
    static QString gameBelow(const QString& root, const QString& flavorFolder, const QString& executable);

private:
    QString m_path;
};
