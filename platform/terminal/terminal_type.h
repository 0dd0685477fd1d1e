// Whether the type of terminal named by TERM can show the game at all: the game moves the
// cursor about the screen, which a dumb terminal (a printer, the shell buffer of an editor)
// cannot do. Read from the system's compiled descriptions of terminal types (terminfo) with
// no library: the game's sequences are the xterm and ANSI ones, and a description only serves
// to tell the terminals that cannot follow them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a terminal type's description says of cursor addressing (terminfo's "cup").
enum class CursorAddressing { kPresent, kAbsent, kUnknown };

// The answer of one compiled description, the bytes of its file, in either of its formats
// (16-bit or 32-bit numbers): unknown when the bytes are no description or are cut short.
CursorAddressing cursorAddressingIn(std::string_view description);

// Reads an environment variable: null when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The folders that hold the compiled descriptions, in the order they are searched: TERMINFO,
// ~/.terminfo, then each folder of TERMINFO_DIRS (an empty entry standing for the system's
// folders) or, when it is unset, the system's folders.
std::vector<std::string> descriptionFolders(const EnvironmentLookup& environment);

// The answer of the first description of `term` found in `folders` (under the folder named by
// its first character, or by that character's code in hexadecimal). Unknown when none is
// found, and for a name that is not a plain terminal name (letters, digits, and . _ + -).
CursorAddressing cursorAddressingOf(std::string_view term, const std::vector<std::string>& folders);

// The line to print on standard error when the terminal cannot show the game: TERM unset,
// empty or "dumb", or naming a type whose description has no cursor addressing. Nothing when
// the terminal can, or when nothing says that it cannot (no description found). Touches nothing.
std::optional<std::string> terminalTypeRefusal(const EnvironmentLookup& environment);

}  // namespace platform
