// The program's command line, read before the terminal is touched: with no argument the game
// plays in the terminal, with --window in a desktop window, with --fullscreen in one that fills
// the screen; --help and --version answer and end the program; anything else is refused.
#pragma once

#include <cstdio>
#include <string_view>

namespace app {

enum class CommandLineAction {
  play,            // no argument: run the game
  playInWindow,    // --window: run the game in a window of its own
  playFullscreen,  // --fullscreen (with --window or without): the same window, full screen
  exitNow,         // the command line has been answered (or refused): end with the status given
};

// Exit status for an argument the program does not take.
inline constexpr int kBadArgumentStatus = 2;
// Exit status when the answer to --help or --version could not be written.
inline constexpr int kWriteErrorStatus = 1;

// Reads argv[1..argc-1]. With no argument returns play, with --window alone playInWindow, with
// --fullscreen (alone or with --window, in either order) playFullscreen, and leaves
// `exitStatus` alone. Otherwise returns exitNow with `exitStatus` set:
//   --help     usage on `out`, status 0;
//   --version  "numerandia <version>" and a no-warranty line on `out`, status 0;
//   anything else (an argument after --help or --version, an option given twice, "-", "--",
//              an unknown option, an operand): one line on `err` naming the first
//              unacceptable argument, status 2.
// A failed write to `out` is reported on `err` with status 1. Never touches the terminal.
CommandLineAction handleCommandLine(int argc, const char* const* argv, std::string_view version,
                                    std::FILE* out, std::FILE* err, int& exitStatus);

}  // namespace app
