#include "platform/RunningPrograms.h"

// A system whose processes cannot be listed here: no game is found running.
namespace RunningPrograms {

QList<Program> others(const QString&) {
    return {};
}

} // namespace RunningPrograms
