#include "core/LumoraContext.h"

#include <atomic>

#include "core/MainWindowHooks.h"

namespace {

// Entered and left on the thread of the event loop; the worker threads of a step read it while the step
// runs, so it is read and written whole.
std::atomic<LumoraContext*> s_entered{nullptr};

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
    LumoraContext* entered = s_entered.load();
    return entered ? *entered : program;
}

LumoraContext::Scope::Scope(LumoraContext& context)
    : m_previous(s_entered.load()) {
    s_entered.store(&context);
}

LumoraContext::Scope::~Scope() {
    s_entered.store(m_previous);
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
