/*
 * Turns the stored preferences into an app and its arguments; the launcher branch returns first,
 * so the game options are read only when the game app is started directly.
 */
#include "windows/main/GameLaunch.h"

#include <utility>

#include "core/PreferenceKeys.h"
#include "platform/GamePrograms.h"

GameLaunch::Plan GameLaunch::plan(const FileItem& base, bool testClient, LumoraPreferences* prefs) {
    Plan plan;
    const QString useLauncher = PreferenceKeys::UseLauncher.read(prefs);
    if (useLauncher.isEmpty() || useLauncher == QStringLiteral("1")) {
        plan.app = GamePrograms::launcherIn(testClient ? base.parent() : base);
        return plan;
    }
    // Each argument brings its own leading space, so they join without a separator: Windowed and
    // OpenGL give " -windowed -opengl".
    const std::pair<const PreferenceKey*, const char*> options[] = {{&PreferenceKeys::Windowed, " -windowed"},
                                                                    {&PreferenceKeys::Muted, " -nosound"},
                                                                    {&PreferenceKeys::OpenGL, " -opengl"}};
    for (const auto& [key, argument] : options) {
        if (key->read(prefs) == QStringLiteral("1"))
            plan.arguments += QString::fromLatin1(argument);
    }
    plan.app = GamePrograms::gameIn(base);
    return plan;
}
