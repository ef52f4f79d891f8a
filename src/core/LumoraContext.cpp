#include "core/LumoraContext.h"

namespace {

LumoraContext* s_entered = nullptr;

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

void LumoraContext::resetToDefaults() {
    *this = LumoraContext();
}
