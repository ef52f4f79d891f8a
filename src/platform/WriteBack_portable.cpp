#include "platform/WriteBack.h"

namespace WriteBack {

void start(int) {}

} // namespace WriteBack
