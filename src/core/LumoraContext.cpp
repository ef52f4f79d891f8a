#include "core/LumoraContext.h"

LumoraContext& LumoraContext::current() {
    static LumoraContext context;
    return context;
}

void LumoraContext::resetToDefaults() {
    *this = LumoraContext();
}
