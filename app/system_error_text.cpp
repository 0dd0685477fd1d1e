/*
 * Looks an errno value up in a fixed table and returns its Italian text with the symbolic name in
 * brackets, or a generic text holding the number when no row matches.
 */
#include "app/system_error_text.h"

#include <cerrno>

namespace app {

namespace {

struct ErrorText {
  int number;
  const char* name;
  const char* text;
};

// The errors that taking over a terminal and writing to it can meet.
constexpr ErrorText kTexts[] = {
    {EIO, "EIO", "errore di input/output"},
    {ENOTTY, "ENOTTY", "non è un terminale"},
    {EBADF, "EBADF", "descrittore di file non valido"},
    {EINTR, "EINTR", "chiamata interrotta da un segnale"},
    {EINVAL, "EINVAL", "argomento non valido"},
    {EPERM, "EPERM", "operazione non permessa"},
    {EACCES, "EACCES", "permesso negato"},
    {EAGAIN, "EAGAIN", "risorsa temporaneamente non disponibile"},
    {EPIPE, "EPIPE", "l'altro capo non legge più"},
    {ENOSPC, "ENOSPC", "spazio esaurito sul dispositivo"},
    {ENXIO, "ENXIO", "dispositivo o indirizzo inesistente"},
    {ENOMEM, "ENOMEM", "memoria esaurita"},
    {EMFILE, "EMFILE", "troppi file aperti dal processo"},
    {ENFILE, "ENFILE", "troppi file aperti nel sistema"},
};

}  // namespace

std::string systemErrorText(int errorNumber) {
  for (const ErrorText& known : kTexts) {
    // The std::string comes first because two C strings cannot be joined with +; ENOTTY gives "non
    // è un terminale (ENOTTY)".
    if (known.number == errorNumber) return std::string(known.text) + " (" + known.name + ")";
  }
  // Zero and negative numbers end here too, as errno constants are positive: 0 gives "errore di
  // sistema n. 0".
  return "errore di sistema n. " + std::to_string(errorNumber);
}

}  // namespace app
