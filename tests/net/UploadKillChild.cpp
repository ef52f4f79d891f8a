// A program run by the upload tests: one game-data upload of the given game folder to the given server,
// killed with SIGKILL at the chosen moment of rewriting the saved-variables files, as a crash or a power
// cut would stop it.
//
//     upload_kill_child GAME_FOLDER PREFS_FOLDER HOST:PORT POINT   (POINT -1: no kill)
//
// Exits 0 after an upload that ended well, 1 after one that failed, 2 on bad arguments.
#include <csignal>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "net/DataUpload.h"
#include "net/ServerAddress.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 || !QDir().mkpath(args.at(2)) || !ServerAddress::setOverride(args.at(3)))
        return 2;
    bool numeric = false;
    const int killAt = args.at(4).toInt(&numeric);
    if (!numeric)
        return 2;

    LumoraContext::current().resetToDefaults();
    LumoraContext::current().platform.setPreferencesFolder(args.at(2));
    LumoraContext::current().platform.setApplicationFolder(args.at(2));
    LumoraPreferences prefs;
    prefs.theFile = FileItem::fromPath(args.at(2) + u'/' + LumoraPreferences::fileName());
    prefs.SetPref(QStringLiteral("UploadData"), QStringLiteral("2"));
    LumoraContext::current().installation.preferences = &prefs;
    LumoraContext::current().installation.wowPath = args.at(1);

    DataUpload upload;
    upload.rewriteProbe = [killAt](SavedVariablesRewrite::Point point) {
        if (static_cast<int>(point) == killAt)
            std::raise(SIGKILL);
    };
    bool started = false;
    upload.StartUpload(2, started);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (upload.CurrentFetchState == 0)
            app.exit(upload.ComError ? 1 : 0);
    });
    poll.start(5);
    return app.exec();
}
