/*
 * Builds folder trees on disk that look like game installations. wineGame, lutrisGame and
 * steamGame each work out a drive_c folder below m_path and pass it to gameBelow, which makes the
 * game folder and returns its path. Files go through writeFile. Failures are not reported, so a
 * returned path does not prove that the folder exists.
 */
#include "support/FakeHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void writeFile(const QString& path, const QByteArray& contents) {
    // Opening a QFile for writing creates no folders, so the parents have to come first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
}

} // namespace

FakeHome::FakeHome(QString path)
    : m_path(std::move(path)) {
    QDir().mkpath(m_path);
}

void FakeHome::file(const QString& relative, const QByteArray& contents) const {
    writeFile(m_path + u'/' + relative, contents);
}

QString FakeHome::gameBelow(const QString& root, const QString& flavorFolder, const QString& executable) {
    const QString game = root + QStringLiteral("/Program Files (x86)/World of Warcraft/") + flavorFolder;
    QDir().mkpath(game + QStringLiteral("/Interface/AddOns"));
    // An empty name gives an installation without its executable; otherwise a two-byte file with
    // the "MZ" mark stands in for one.
    if (!executable.isEmpty())
        writeFile(game + u'/' + executable, "MZ");
    return game;
}

QString FakeHome::wineGame(const QString& flavorFolder, const QString& executable) const {
    return gameBelow(m_path + QStringLiteral("/.wine/drive_c"), flavorFolder, executable);
}

QString FakeHome::lutrisGame(const QString& slug, const QString& id, const QString& flavorFolder,
                             const QString& executable) const {
    const QString prefix = m_path + QStringLiteral("/Games/") + slug;
    const QString game = gameBelow(prefix + QStringLiteral("/drive_c"), flavorFolder, executable);
    file(QStringLiteral(".config/lutris/games/%1-1700000000.yml").arg(slug),
         QStringLiteral("game:\n  exe: %1/drive_c/Program Files (x86)/Battle.net/Battle.net Launcher.exe\n"
                        "  prefix: %1\nsystem:\n  env: {}\nwine:\n  version: lutris-7.2\n")
             .arg(prefix)
             .toUtf8());
    // With slug "wow" and id "7" this writes net.lutris.wow-7.desktop, whose Exec line ends in
    // rungameid/7.
    if (!id.isEmpty())
        file(QStringLiteral(".local/share/applications/net.lutris.%1-%2.desktop").arg(slug, id),
             QStringLiteral("[Desktop Entry]\nType=Application\nExec=lutris lutris:rungameid/%1\n").arg(id).toUtf8());
    return game;
}

QString FakeHome::steamGame(const QString& appId, const QString& flavorFolder, const QString& executable) const {
    const QString steam = m_path + QStringLiteral("/.local/share/Steam");
    QDir().mkpath(steam);
    QDir().mkpath(m_path + QStringLiteral("/.steam"));
    // QFile::link does not replace an existing link, so a second steamGame call keeps the first
    // one.
    QFile::link(steam, m_path + QStringLiteral("/.steam/steam"));
    return gameBelow(steam + QStringLiteral("/steamapps/compatdata/") + appId + QStringLiteral("/pfx/drive_c"),
                     flavorFolder, executable);
}
