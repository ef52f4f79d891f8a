#include "platform/PlatformServices.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>

#include "platform/CredentialStore.h"
#include "platform/FileItem.h"
#include "platform/Prompter.h"
#include "platform/StandardFolders.h"
#include "platform/Trash.h"

namespace {

// Answers Action without waiting, even when the request has a cancel button. The empty text from
// chooseFolder() means cancelled.
class StandardErrorPrompter : public Prompter {
public:
    DialogButton showMessageDialog(const MessageDialogRequest& request) override {
        std::fprintf(stderr, "%s\n", qPrintable(request.message));
        if (!request.explanation.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(request.explanation));
        return DialogButton::Action;
    }
    void showMessage(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    QString chooseFolder(const QString&) override { return {}; }
};

// Leaves the caller's text untouched in readPassword(), so only the result tells that there is no
// password.
class NoCredentialStore : public CredentialStore {
public:
    Result writePassword(const QString&) override { return Result::Unavailable; }
    Result readPassword(QString*) override { return Result::Unavailable; }
    Result deletePassword() override { return Result::Unavailable; }
};

// A refused move leaves the item where it is; nothing is deleted in its place.
class NoTrash : public Trash {
public:
    FileItem filesFolderFor(const FileItem&) override { return {}; }
    bool moveToTrash(const FileItem&) override { return false; }
    bool renameInTrash(const FileItem&, const QString&) override { return false; }
};

// The path is returned even when the folder cannot be created, so a caller learns of that on using
// it.
QString ensured(const QString& path) {
    if (!path.isEmpty())
        QDir().mkpath(path);
    return path;
}

} // namespace

// The stand-ins keep no state: one of each serves every context.
Prompter& PlatformServices::prompter() const {
    static StandardErrorPrompter standIn;
    return m_prompter ? *m_prompter : standIn;
}

CredentialStore& PlatformServices::credentials() const {
    static NoCredentialStore standIn;
    return m_credentials ? *m_credentials : standIn;
}

Trash& PlatformServices::trash() const {
    static NoTrash standIn;
    return m_trash ? *m_trash : standIn;
}

// Unlike the two folders below, this one is returned without being created.
QString PlatformServices::applicationFolder() const {
    if (!m_applicationFolder.isEmpty())
        return m_applicationFolder;
    return QCoreApplication::applicationDirPath();
}

QString PlatformServices::preferencesFolder() const {
    if (!m_preferencesFolder.isEmpty())
        return ensured(m_preferencesFolder);
    return ensured(StandardFolders::preferences());
}

QString PlatformServices::dataFolder() const {
    if (!m_dataFolder.isEmpty())
        return ensured(m_dataFolder);
    return ensured(StandardFolders::data());
}
