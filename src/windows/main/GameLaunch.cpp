#include "windows/main/GameLaunch.h"

#include <utility>

#include "core/PreferenceKeys.h"

GameLaunch::Plan GameLaunch::plan(const FileItem& base, bool testClient, LumoraPreferences* prefs) {
    Plan plan;
    const QString useLauncher = PreferenceKeys::UseLauncher.read(prefs);
    if (useLauncher.isEmpty() || useLauncher == QStringLiteral("1")) {
        plan.app = (testClient ? base.parent() : base).child(QStringLiteral("World of Warcraft Launcher.app"));
        return plan;
    }
    const std::pair<const PreferenceKey*, const char*> options[] = {{&PreferenceKeys::Windowed, " -windowed"},
                                                                    {&PreferenceKeys::Muted, " -nosound"},
                                                                    {&PreferenceKeys::OpenGL, " -opengl"}};
    for (const auto& [key, argument] : options) {
        if (key->read(prefs) == QStringLiteral("1"))
            plan.arguments += QString::fromLatin1(argument);
    }
    plan.app = base.child(QStringLiteral("World of Warcraft.app"));
    return plan;
}
