#include "core/LumoraContext.h"

#include "core/MainWindowHooks.h"

namespace {

LumoraContext* s_entered = nullptr;

// What the steps report to while no window listens (a command, a tool, a test): nothing.
class NoWindow final : public MainWindowHooks {
public:
    void LumoraUpdateStatus(const QString&) override {}
    void LumoraUpdateProgressBar(qint32, qint32) override {}
    void LumoraUpdateProgressText(const QString&, qint32) override {}
    void SetQuitAllowed(bool) override {}
};

} // namespace

LumoraContext& LumoraContext::current() {
    static LumoraContext program;
    return s_entered ? *s_entered : program;
}

LumoraContext::Scope::Scope(LumoraContext& context)
    : m_previous(s_entered) {
    s_entered = &context;
}

LumoraContext::Scope::~Scope() {
    s_entered = m_previous;
}

MainWindowHooks& LumoraContext::progress() const {
    static NoWindow none;
    return mainWindow ? *mainWindow : none;
}

void LumoraContext::resetToDefaults() {
    const PlatformServices kept = platform;
    *this = LumoraContext();
    platform = kept;
}
