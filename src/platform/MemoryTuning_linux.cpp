/*
 * Gives the kernel and the C library hints about large buffers; a hint that is refused changes no
 * data.
 */
#include "platform/MemoryTuning.h"

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryTuning {

void preferHugePages(char* data, qsizetype size) {
#if defined(MADV_HUGEPAGE)
    constexpr quintptr kHuge = quintptr(2) << 20;
    if (size < qsizetype(4 * kHuge))
        return;
    // Rounds the start up and the end down to 2 MiB, so only whole huge pages inside the buffer
    // are advised: one from 3 to 13 MiB is advised from 4 to 12.
    const quintptr begin = (reinterpret_cast<quintptr>(data) + kHuge - 1) & ~(kHuge - 1);
    const quintptr end = (reinterpret_cast<quintptr>(data) + quintptr(size)) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

void returnLargeBuffersWhenFreed() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

} // namespace MemoryTuning
