/*
 * Creates the context's update on first use; later calls return the same object.
 */
#include "layout/UpdateRun.h"

#include <memory>

#include "core/LumoraContext.h"

UpdateRun& UpdateRun::of(LumoraContext& context) {
    if (!context.update)
        context.update = std::make_shared<UpdateRun>();
    return *context.update;
}
