/*
 * Turns the argument vector into one CommandLineAction and, where the program is to end, also
 * writes the reply and sets the exit status. handleCommandLine first tests argv[1] for the two
 * answering options, otherwise walks all arguments as window options; what neither step accepts
 * goes to refuse, which quotes it by way of printable. Output goes to the two streams passed in,
 * and answered flushes the reply before success is reported.
 */
#include "app/command_line.h"

#include <string>

namespace app {
namespace {

constexpr std::string_view kProgramName = "numerandia";

constexpr std::string_view kUsage =
    "Uso: numerandia [OPZIONE]...\n"
    "Usage: numerandia [OPTION]...\n"
    "Esercizio di aritmetica a tempo, in un terminale di almeno 80 x 25 caratteri\n"
    "o in una finestra.\n"
    "A timed arithmetic drill, in a terminal of at least 80 x 25 characters or in\n"
    "a window.\n"
    "\n"
    "  --window      gioca in una finestra / play in a window\n"
    "  --fullscreen  gioca in una finestra a schermo intero (anche con --window)\n"
    "                / play in a full-screen window (also with --window)\n"
    "  --help        mostra questo aiuto ed esce / show this help and exit\n"
    "  --version     mostra la versione ed esce / show the version and exit\n"
    "\n"
    "Senza argomenti il gioco comincia nel terminale; avviato senza terminale, in una\n"
    "finestra se c'e' un display. / With no argument the game starts in the terminal;\n"
    "started without one, in a window if there is a display.\n"
    "Nella finestra F11 o Alt+Invio passa allo schermo intero e torna indietro.\n"
    "/ In the window F11 or Alt+Enter switches full screen on and off.\n"
    "Vedi anche / see also: man numerandia\n";

constexpr std::string_view kNoWarranty =
    "Nessuna garanzia, nei limiti consentiti dalla legge.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The argument as it goes into the one-line refusal: control bytes are written as \xHH so
// that a hostile argument can neither break the line nor send terminal controls.
std::string printable(std::string_view argument) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  // Bytes are taken as unsigned: where char is signed, one from 0x80 up would be negative, pass
  // the < 0x20 test and be escaped, spoiling UTF-8 letters.
  for (unsigned char c : argument) {
    if (c < 0x20 || c == 0x7f) {
      shown += "\\x";
      // High half of the byte, then the low: 0x1b gives 1 and 11, so \x1b.
      shown += kHex[c >> 4];
      shown += kHex[c & 0xf];
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// The count written is not checked here; a failure on `out` stays in the stream's error flag,
// where answered finds it.
void write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// Flushes the answer and tells whether all of it went out; a full disk or a closed pipe
// must not end the program as if it had answered.
bool answered(std::FILE* out, std::FILE* err) {
  // ferror catches a write that failed earlier, when the buffer filled, even if this flush
  // succeeds.
  if (std::fflush(out) == 0 && !std::ferror(out)) return true;
  write(err, std::string(kProgramName) + ": errore di scrittura / write error\n");
  return false;
}

CommandLineAction refuse(std::string_view argument, std::FILE* err, int& exitStatus) {
  write(err, std::string(kProgramName) + ": argomento non valido: '" + printable(argument) +
                 "' (prova --help)\n");
  std::fflush(err);
  exitStatus = kBadArgumentStatus;
  return CommandLineAction::exitNow;
}

}  // namespace

CommandLineAction handleCommandLine(int argc, const char* const* argv, std::string_view version,
                                    std::FILE* out, std::FILE* err, int& exitStatus) {
  if (argc < 2) return CommandLineAction::play;

  const std::string_view first = argv[1];
  if (first == "--help" || first == "--version") {
    // Checked before anything is written, so a refused line puts nothing on `out`.
    if (argc > 2) return refuse(argv[2], err, exitStatus);
    if (first == "--help") {
      write(out, kUsage);
    } else {
      write(out, std::string(kProgramName) + " " + std::string(version) + "\n");
      write(out, kNoWarranty);
    }
    exitStatus = answered(out, err) ? 0 : kWriteErrorStatus;
    return CommandLineAction::exitNow;
  }

  // The window's options, each at most once, in either order.
  bool window = false;
  bool fullscreen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Testing the flag too sends a repeat to the refusal: in --window --window the second is
    // named.
    if (option == "--window" && !window) {
      window = true;
    } else if (option == "--fullscreen" && !fullscreen) {
      fullscreen = true;
    } else {
      return refuse(option, err, exitStatus);
    }
  }
  // argc is at least 2 here and each argument set a flag, so if fullscreen is false, window is
  // true.
  return fullscreen ? CommandLineAction::playFullscreen : CommandLineAction::playInWindow;
}

}  // namespace app
