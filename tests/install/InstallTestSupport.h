#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/LumoraFile.h"
#include "core/MainWindowHooks.h"
#include "net/LumoraRetrieveData.h"
#include "support/TestEnvironment.h"

/// A main window that records what the installation store reports, and can act when a progress text
/// arrives (for example set the cancel request).
class RecordingMainWindow : public MainWindowHooks {
public:
    struct Text {
        QString text;
        qint32 count;
        bool operator==(const Text& other) const { return text == other.text && count == other.count; }
    };
    void LumoraUpdateStatus(const QString& text) override {
        statuses.append(text);
        if (onStatus)
            onStatus(text);
    }
    void LumoraUpdateProgressBar(qint32 value, qint32 maximum) override { bars.append({value, maximum}); }
    void LumoraUpdateProgressText(const QString& text, qint32 count) override {
        texts.append({text, count});
        if (onText)
            onText(text, count);
    }
    void SetQuitAllowed(bool) override {}

    QStringList textsOnly() const;

    QStringList statuses;
    QList<QPair<qint32, qint32>> bars;
    QList<Text> texts;
    std::function<void(const QString&, qint32)> onText;
    std::function<void(const QString&)> onStatus;
};

/// A fresh game folder, a session client whose CurrentFiles is the program-wide list, and a recording
/// main window, all wired into the globals.
class InstallWorld {
public:
    InstallWorld();
    ~InstallWorld();

    /// A server record for the contents: its size and MD5.
    static LumoraFilePtr record(const QString& name, const QByteArray& contents);
    /// Appends a record to CurrentFiles and returns it.
    LumoraFilePtr serverFile(const QString& name, const QByteArray& contents);
    /// Stores the name with the contents' MD5 in the stored file list.
    void storeFile(const QString& name, const QByteArray& contents);
    /// Writes a file into the application's folder.
    void writeAppFile(const QString& name, const QByteArray& contents);
    QByteArray readAppFile(const QString& name) const;

    static QString md5(const QByteArray& bytes);
    static QByteArray compress(const QByteArray& bytes);
    /// Contents of the given length that differ per seed.
    static QByteArray contents(qsizetype length, int seed);

    QStringList changedNames() const;
    /// Runs a check of the server's list as the main window does: its change set becomes the client's
    /// ChangedFiles (after what is there already).
    using Check = LumoraFileList (*)(LumoraContext&, const LumoraFileList&);
    void check(Check step);

    TestEnvironment env;
    LumoraRetrieveData fetcher;
    RecordingMainWindow window;
};
