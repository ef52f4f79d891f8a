/*
 * Empty versions of the memory hints: callers may call them without effect.
 */
#include "platform/MemoryTuning.h"

namespace MemoryTuning {

void preferHugePages(char* data, qsizetype size) {
    Q_UNUSED(data);
    Q_UNUSED(size);
}

void returnLargeBuffersWhenFreed() {}

} // namespace MemoryTuning
