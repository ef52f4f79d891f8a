/*
 * Builds the world the installation tests run in: a temporary game folder, a session client and a
 * recording window, which the constructor hooks into the global context and the destructor
 * unhooks. Server records go into the program-wide file list, which the client reads through a
 * pointer, so a check run on the client sees them at once. The remaining helpers make, store and
 * read back file contents and their digests.
 */
#include "InstallTestSupport.h"

#include <zlib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "layout/UpdateRun.h"

QStringList RecordingMainWindow::textsOnly() const {
    QStringList list;
    for (const Text& t : texts)
        list.append(t.text);
    return list;
}

InstallWorld::InstallWorld() {
    env.makeGameFolder();
    UpdateRun::of(LumoraContext::current()).fileList.clear();
    UpdateRun::of(LumoraContext::current()).cancelRequested = false;
    fetcher.CurrentFiles = &UpdateRun::of(LumoraContext::current()).fileList;
    LumoraContext::current().dataFetcher = &fetcher;
    LumoraContext::current().mainWindow = &window;
}

// The context holds plain pointers to members of this object, so they are cleared here, before
// those members are destroyed.
InstallWorld::~InstallWorld() {
    LumoraContext::current().dataFetcher = nullptr;
    LumoraContext::current().mainWindow = nullptr;
    UpdateRun::of(LumoraContext::current()).fileList.clear();
    UpdateRun::of(LumoraContext::current()).cancelRequested = false;
}

void InstallWorld::check(Check step) {
    fetcher.ChangedFiles += step(LumoraContext::current(), *fetcher.CurrentFiles);
}

LumoraFilePtr InstallWorld::record(const QString& name, const QByteArray& contents) {
    LumoraFilePtr file = makeLumoraFile(name, md5(contents));
    file->fileSize = static_cast<qint32>(contents.size());
    return file;
}

LumoraFilePtr InstallWorld::serverFile(const QString& name, const QByteArray& contents) {
    LumoraFilePtr file = record(name, contents);
    UpdateRun::of(LumoraContext::current()).fileList.append(file);
    return file;
}

void InstallWorld::storeFile(const QString& name, const QByteArray& contents) {
    env.prefs->SetFile(env.prefs->GetFileIndex(name), makeLumoraFile(name, md5(contents)));
}

// Opening for writing replaces an existing file but makes no folder; the application's folder must
// exist already.
void InstallWorld::writeAppFile(const QString& name, const QByteArray& contents) {
    QFile file(env.appPath() + u'/' + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
}

// A missing file and an empty one both give an empty array.
QByteArray InstallWorld::readAppFile(const QString& name) const {
    QFile file(env.appPath() + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString InstallWorld::md5(const QByteArray& bytes) {
    // An independent digest, so the tests do not check the code under test against itself.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray InstallWorld::compress(const QByteArray& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.constData()),
              static_cast<uLong>(bytes.size()), 6);
    // compress2 takes the buffer's capacity in size and leaves the real length there. Without this
    // trim, blocks joined one after another would have stray bytes between them.
    out.resize(static_cast<qsizetype>(size));
    return out;
}

QByteArray InstallWorld::contents(qsizetype length, int seed) {
    QByteArray bytes(length, Qt::Uninitialized);
    // The same seed and length give the same bytes, so a test can call this again for the expected
    // contents.
    quint32 state = 2166136261u ^ static_cast<quint32>(seed);
    for (qsizetype i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat quickly; 255 gives
        // 255 % 26 = 21, the letter v.
        bytes[i] = static_cast<char>('a' + (state >> 24) % 26);
    }
    return bytes;
}

QStringList InstallWorld::changedNames() const {
    QStringList names;
    for (const LumoraFilePtr& f : fetcher.ChangedFiles)
        names.append(f->fileName);
    return names;
}
