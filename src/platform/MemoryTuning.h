#pragma once

#include <QtGlobal>

/// Hints to the system's memory management; where a system takes no such hint, nothing is done.
namespace MemoryTuning {

/// Asks for huge pages under a large buffer that is about to be written once from front to back: they
/// save most of the page faults, which otherwise cost about as much as receiving the bytes.
void preferHugePages(char* data, qsizetype size);

/// Sets the allocator to give each large buffer back to the system when it is freed: an update allocates
/// and frees the contents of thousands of files on several threads, and a threshold that rises to the
/// largest of them would keep every thread's freed buffers.
void returnLargeBuffersWhenFreed();

} // namespace MemoryTuning
