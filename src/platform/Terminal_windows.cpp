/*
 * Tells a console from a file or pipe by whether the console calls accept the stream's handle.
 */
#include "platform/Terminal.h"

#include <windows.h>

#include <io.h>

namespace {

HANDLE handleOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

} // namespace

namespace Terminal {

bool isTerminal(std::FILE* stream) {
    DWORD mode = 0;
    return GetConsoleMode(handleOf(stream), &mode) != 0;
}

bool inputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

int columns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(handleOf(stream), &info))
        return 0;
    // The visible window counts, not the wider buffer, and both edges are inclusive: 0 to 119 is
    // 120 columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

} // namespace Terminal
