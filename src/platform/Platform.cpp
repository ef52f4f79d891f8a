#include "platform/Platform.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include "platform/CredentialStore.h"
#include "platform/FileItem.h"
#include "platform/Prompter.h"
#include "platform/StandardFolders.h"
#include "platform/Trash.h"

namespace {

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

class NoCredentialStore : public CredentialStore {
public:
    Result writePassword(const QString&) override { return Result::Unavailable; }
    Result readPassword(QString*) override { return Result::Unavailable; }
    Result deletePassword() override { return Result::Unavailable; }
};

class NoTrash : public Trash {
public:
    FileItem filesFolderFor(const FileItem&) override { return {}; }
    bool moveToTrash(const FileItem&) override { return false; }
    bool renameInTrash(const FileItem&, const QString&) override { return false; }
};

StandardErrorPrompter s_fallbackPrompter;
NoCredentialStore s_fallbackCredentials;
NoTrash s_fallbackTrash;

Prompter* s_prompter = nullptr;
CredentialStore* s_credentials = nullptr;
Trash* s_trash = nullptr;
QString s_applicationFolder;
QString s_preferencesFolder;
QString s_dataFolder;

QString ensured(const QString& path) {
    if (!path.isEmpty())
        QDir().mkpath(path);
    return path;
}

} // namespace

namespace Platform {

Prompter& prompter() {
    return s_prompter ? *s_prompter : s_fallbackPrompter;
}

void setPrompter(Prompter* prompter) {
    s_prompter = prompter;
}

CredentialStore& credentials() {
    return s_credentials ? *s_credentials : s_fallbackCredentials;
}

void setCredentials(CredentialStore* store) {
    s_credentials = store;
}

Trash& trash() {
    return s_trash ? *s_trash : s_fallbackTrash;
}

void setTrash(Trash* trash) {
    s_trash = trash;
}

QString applicationFolder() {
    if (!s_applicationFolder.isEmpty())
        return s_applicationFolder;
    return QCoreApplication::applicationDirPath();
}

void setApplicationFolder(const QString& path) {
    s_applicationFolder = path;
}

QString preferencesFolder() {
    if (!s_preferencesFolder.isEmpty())
        return ensured(s_preferencesFolder);
    return ensured(StandardFolders::preferences());
}

void setPreferencesFolder(const QString& path) {
    s_preferencesFolder = path;
}

QString dataFolder() {
    if (!s_dataFolder.isEmpty())
        return ensured(s_dataFolder);
    return ensured(StandardFolders::data());
}

void setDataFolder(const QString& path) {
    s_dataFolder = path;
}

void yieldToEventLoop() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void deliverPostedEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents();
}

double random() {
    return QRandomGenerator::global()->generateDouble();
}

} // namespace Platform
