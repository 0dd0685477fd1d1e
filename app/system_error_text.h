// What a failed system call's error number means, in Italian like every other message of the
// program (the C library's own texts follow the locale, which is rarely Italian).
#pragma once

#include <string>

namespace app {

// "errore di input/output (EIO)" for EIO; "errore di sistema n. N" for a number without an
// Italian text of its own.
std::string systemErrorText(int errorNumber);

}  // namespace app
