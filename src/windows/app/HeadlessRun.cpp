#include "windows/app/HeadlessRun.h"

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/TextUtil.h"
#include "install/ProfileStore.h"
#include "layout/UpdateFindings.h"
#include "layout/UpdateRun.h"
#include "net/DataUpload.h"
#include "net/LumoraRetrieveData.h"
#include "platform/FreedesktopNotifier.h"
#include "platform/InterruptNotifier.h"
#include "windows/HeadlessViewFactory.h"
#include "windows/app/BackgroundRunNotice.h"
#include "windows/app/CommandLine.h"
#include "windows/app/HeadlessApplication.h"
#include "windows/app/HeadlessPrompter.h"
#include "windows/app/ProfileOption.h"
#include "windows/app/StartOptions.h"
#include "windows/main/HeadlessLumoraMainView.h"
#include "windows/main/HeadlessOutput.h"
#include "windows/main/LumoraMain.h"
#include "windows/main/ReleaseTag.h"

namespace HeadlessRun {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kEndsWithoutFreeing = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kEndsWithoutFreeing = false;
#else
constexpr bool kEndsWithoutFreeing = true;
#endif
#else
constexpr bool kEndsWithoutFreeing = true;
#endif

int statusFor(const QString& status, const UpdateRecord& record) {
    if (status == QStringLiteral("Done"))
        return Done;
    if (!record.failed.isEmpty() && status == LumoraMain::DoneWithFailures(record.failed.size()))
        return NotAllInstalled;
    if (status.endsWith(QStringLiteral(" Canceled")))
        return Cancelled;
    return Failed;
}

// How long a background run waits for a click on its notification before it ends.
constexpr int kNotificationWaitMs = 30 * 60 * 1000;

HeadlessOutput::Facts factsOf(const LumoraMain& main) {
    HeadlessOutput::Facts facts;
    facts.upToDate = main.findings().upToDate;
    facts.files = main.findings().files;
    facts.bytes = main.findings().bytes;
    if (LumoraPreferences* prefs = LumoraContext::current().installation.preferences) {
        facts.distributionNumber =
            static_cast<qint32>(TextUtil::leadingNumber(PreferenceKeys::UseDistribution.read(prefs)));
        for (qint32 i = 0; i <= prefs->GetDistCount(); ++i) {
            const LumoraDistributionPtr dist = prefs->GetDist(i);
            if (dist && dist->DistValue == facts.distributionNumber)
                facts.distributionName = dist->DistName;
        }
    }
    // The release the server lists, as the game folder holds it once the update put it in place.
    const LumoraRetrieveData* client = LumoraContext::current().dataFetcher;
    if (client && client->currentFiles() && !LumoraContext::current().installation.wowPath.isEmpty()) {
        if (const LumoraFilePtr record = ReleaseTag::recordIn(*client->currentFiles()))
            facts.release = ReleaseTag::installedIfCurrent(
                *record, FileItem::fromPath(LumoraContext::current().installation.wowPath));
    }
    return facts;
}

void notifyDesktop(const HeadlessOutput& output, int status, const UpdateRecord& record, const QString& release) {
    const std::optional<BackgroundRunNotice> notice =
        BackgroundRunNotice::forRun(status, record, release, output.firstError());
    if (!notice)
        return;
    FreedesktopNotifier notifier;
    QString why;
    const bool shown = notifier.notify(
        notice->summary, notice->body,
        [] {
            // The window, as the desktop entry starts it.
            QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
        },
        kNotificationWaitMs, &why);
    if (!shown)
        std::fprintf(stderr, "lumora-patcher: no desktop notification was shown: %s.\n", qPrintable(why));
}

// One update in the context the caller entered; answers its exit status.
int runOne(HeadlessApplication& app, const StartOptions& options, const WindowContext& services) {
    // What this run queues on the event loop goes with it, so that the next profile's run never meets it.
    QObject runLife;
    HeadlessOutput output(
        HeadlessOutput::modeFor(options.verbose, options.quiet, options.json, HeadlessOutput::isTerminal(stdout)),
        stdout);
    HeadlessPrompter prompter(output);
    WindowContext context = services;
    context.prompter = &prompter;
    const auto tell = [&output](const char* text) {
        output.aside([text] {
            std::fputs("lumora-patcher: ", stderr);
            std::fputs(text, stderr);
        });
    };
    HeadlessLumoraMainView view(output);
    HeadlessViewFactory views;
    LumoraMain main(view, views, context);
    // An unattended update never starts the game afterwards.
    main.setStartSwitches(true, options.cancelAutopatch);
    main.setGameFolderOverride(options.wowFolder);
    main.setUnknownGameFolderHint(QStringLiteral("give it with --wow-folder DIR"));
    main.setStartupCheck(options.completeCheck ? LumoraMain::StartupCheck::Complete : LumoraMain::StartupCheck::Quick);
    // No one is there to press cancel: a server that falls silent ends the update.
    main.setServerIdleTimeout(options.idleTimeout);
    main.setRetryWhenBusy(true);
    main.setDistributionChoice(options.distribution);
    app.logic().setMainWindow(&main);

    bool updating = false;
    bool ended = false;
    bool quitQueued = false;
    int result = Failed;
    const auto uploading = [] {
        return LumoraContext::current().dataUploader && LumoraContext::current().dataUploader->CurrentFetchState != 0;
    };
    view.stateApplied = [&](qint32 state) {
        if (state == LumoraMain::State::FetchingForQuickCheck || state == LumoraMain::State::FetchingForCompleteCheck)
            updating = true;
        if (state != LumoraMain::State::Idle || !updating)
            return;
        // Back to idle after the update began: the update is over, with the status line it set. The upload
        // that may follow writes status lines of its own, so the result is taken now.
        if (!ended) {
            ended = true;
            result = statusFor(view.controlText(LumoraMainView::Control::status), main.updateRecord());
        }
        // The run ends once the handler that got here has returned and no upload is on its way; the end of
        // an upload comes back here.
        if (quitQueued)
            return;
        quitQueued = true;
        QTimer::singleShot(0, &runLife, [&] {
            quitQueued = false;
            if (!uploading())
                QCoreApplication::quit();
        });
    };

    bool interrupted = false;
    InterruptNotifier interrupts;
    QObject::connect(&interrupts, &InterruptNotifier::interrupted, &app, [&](int) {
        if (interrupted && !updating) {
            output.finish(Cancelled, main.updateRecord());
            std::fputs("lumora-patcher: Interrupted.\n", stderr);
            std::fflush(stdout);
            std::_Exit(Cancelled);
        }
        interrupted = true;
        const bool cancellable = view.isControlEnabled(LumoraMainView::Control::patch) &&
                                 view.controlText(LumoraMainView::Control::patch).contains(QStringLiteral("Cancel"));
        if (updating && cancellable)
            main.patch_Action();
        else if (updating)
            tell("The files are being installed; that cannot be cancelled.\n");
        else
            tell("Interrupted; press Ctrl-C again to stop at once.\n");
    });

    app.logic().guard([&main] {
        main.Open();
        return true;
    });
    int status = Failed;
    if (LumoraContext::current().quitting || !updating) {
        tell(interrupted ? "Interrupted.\n" : "No update was started.\n");
        status = interrupted ? Cancelled : Failed;
    } else if (ended && !uploading()) {
        status = result;
    } else {
        QCoreApplication::exec();
        status = result;
    }
    // The update's own last line stays the last one written: the closing below writes nothing more.
    const HeadlessOutput::Facts facts = factsOf(main);
    output.finish(status, main.updateRecord(), facts);
    if (updating && !LumoraContext::current().quitting) {
        // The run ends as the window closes, which saves the preferences: what this run learned (the
        // distributions, the first recording of the files, the records a complete check contradicted) is
        // kept however the update ended.
        app.logic().guard([&main] {
            main.Close();
            return true;
        });
    }
    if (status == NotAllInstalled) {
        // A file that an entry in its place kept out was named already, with what to move.
        QSet<QString> named;
        for (const UpdateFindings::NotInstalled& blocked :
             UpdateRun::of(LumoraContext::current()).findings.notInstalled())
            named.insert(blocked.fileName);
        for (const UpdateRecord::Failure& failure : main.updateRecord().failed) {
            if (!named.contains(failure.name))
                std::fprintf(stderr, "lumora-patcher: Not installed: %s (%s)\n", qPrintable(failure.name),
                             qPrintable(failure.reason));
        }
    }
    if (options.notify)
        notifyDesktop(output, status, main.updateRecord(), facts.release);
    app.logic().setMainWindow(nullptr);
    return status;
}

// How bad a run's status is: an error above files left out above a cancelled run above success.
int severity(int status) {
    switch (status) {
    case Done:
        return 0;
    case Cancelled:
        return 1;
    case NotAllInstalled:
        return 2;
    default:
        return 3;
    }
}

void introduce(const StartOptions& options, const QString& profile) {
    if (options.json) {
        const QJsonObject line{{QStringLiteral("profile"), profile}};
        std::fprintf(stdout, "%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    } else {
        std::fprintf(stdout, "Profile %s\n", qPrintable(profile));
    }
    std::fflush(stdout);
}

// Each profile that is ready in a context of its own, one after the other; a cancelled one ends the
// round (the user pressed Ctrl-C).
int runAll(HeadlessApplication& app, const StartOptions& options, const WindowContext& services) {
    int worst = Done;
    int ran = 0;
    for (const ProfileStore::Profile& profile : ProfileStore(LumoraContext::current()).list()) {
        if (const QString why = ProfileOption::refusal(profile, ProfileOption::Needs::GameFolder); !why.isEmpty()) {
            CommandLine::printError(QStringLiteral("Skipped: %1.").arg(why));
            if (profile.state == ProfileStore::State::PreferencesDamaged)
                worst = Failed;
            continue;
        }
        LumoraContext context;
        // The program's folders and services; the installation and the run's state its own.
        context.platform = LumoraContext::current().platform;
        ProfileOption::apply(profile, context.installation);
        const LumoraContext::Scope scope(context);
        WindowContext each = services;
        each.app = &context;
        introduce(options, profile.name);
        const int status = runOne(app, options, each);
        ++ran;
        if (severity(status) > severity(worst))
            worst = status;
        if (status == Cancelled)
            break;
    }
    if (ran == 0) {
        CommandLine::printError(QStringLiteral("No profile has its game folder; nothing was updated."));
        return Failed;
    }
    return worst;
}

} // namespace

int run(HeadlessApplication& app, const StartOptions& options, const WindowContext& services) {
    const int status = options.allProfiles ? runAll(app, options, services) : runOne(app, options, services);
    if (kEndsWithoutFreeing) {
        // Everything the run leaves behind is written by now: the preferences, the journal, the log
        // (written line by line) and the output. What it built in memory, the records and listings of
        // tens of thousands of files, takes longer to free than the check took to look at them, and the
        // system takes it back at once. Builds that look for leaks free everything.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace HeadlessRun
