#pragma once

/// The way of written pages to the disk.
namespace WriteBack {

/// Starts the way of everything written to the open file to the disk without waiting for it, where the
/// system can: when many files are written before one synchronisation of their file system, that then
/// happens while the next ones are written, so the wait at the end is short. Elsewhere nothing is done.
void start(int fd);

} // namespace WriteBack
