/*
 * Queues dirty pages without waiting; offset and length 0 cover the whole file.
 */
#include "platform/WriteBack.h"

#include <fcntl.h>

namespace WriteBack {

void start(int fd) {
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

} // namespace WriteBack
