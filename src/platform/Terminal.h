#pragma once

#include <cstdio>

/// What the command line asks of the terminal it runs in, one file per system.
namespace Terminal {

/// Whether the stream goes to a terminal (a console on Windows).
bool isTerminal(std::FILE* stream);
/// Whether standard input comes from a terminal, so that a question can be answered.
bool inputIsTerminal();
/// The terminal's width in columns; 0 when the stream goes to no terminal or the width is unknown.
int columns(std::FILE* stream);

} // namespace Terminal
