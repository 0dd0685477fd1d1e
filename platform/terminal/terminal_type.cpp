#include "platform/terminal/terminal_type.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

// The two formats of a compiled description, told by their first 16-bit word: numbers of 16
// bits, and (newer) numbers of 32 bits.
constexpr std::uint16_t kMagic16BitNumbers = 0432;
constexpr std::uint16_t kMagic32BitNumbers = 01036;
// The header: the magic and five counts, 16-bit little-endian words.
constexpr std::size_t kHeaderWords = 6;
// The place of cursor_address ("cup") among the string capabilities.
constexpr std::size_t kCursorAddressIndex = 10;
// A string capability's offset when the description lacks it (-1) or cancels it (-2).
constexpr std::int16_t kAbsentOffsets = -1;
// The largest description file either format allows.
constexpr std::size_t kLargestDescription = 32768;
// The type that cannot move its cursor by any description.
constexpr std::string_view kDumbTerminal = "dumb";
// The system's folders, searched last.
constexpr std::array<const char*, 3> kSystemFolders = {"/etc/terminfo", "/lib/terminfo",
                                                       "/usr/share/terminfo"};

std::optional<std::int16_t> wordAt(std::string_view bytes, std::size_t at) {
  if (at + 2 > bytes.size()) return std::nullopt;
  const auto low = static_cast<std::uint8_t>(bytes[at]);
  const auto high = static_cast<std::uint8_t>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

bool isPlainTerminalName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '+' || c == '-';
  });
}

// The bytes of a regular file, up to the largest description; nothing when there is no such
// file. Opened without waiting, so that a name that leads to a pipe cannot hold the start up.
std::optional<std::string> readDescriptionFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    std::string content(kLargestDescription, '\0');
    std::size_t size = 0;
    for (ssize_t got; size < content.size() &&
                      (got = ::read(fd, content.data() + size, content.size() - size)) > 0;) {
      size += static_cast<std::size_t>(got);
    }
    content.resize(size);
    bytes = std::move(content);
  }
  ::close(fd);
  return bytes;
}

void addFolder(std::vector<std::string>& folders, const std::string& folder) {
  if (!folder.empty()) folders.push_back(folder);
}

std::string lineFor(std::string_view what) {
  return "Numerandia va avviato in un terminale che sappia spostare il cursore: " +
         std::string(what);
}

}  // namespace

CursorAddressing cursorAddressingIn(std::string_view description) {
  std::array<std::int16_t, kHeaderWords> header{};
  for (std::size_t i = 0; i < kHeaderWords; ++i) {
    const auto word = wordAt(description, 2 * i);
    if (!word || (i > 0 && *word < 0)) return CursorAddressing::kUnknown;
    header[i] = *word;
  }
  const auto magic = static_cast<std::uint16_t>(header[0]);
  std::size_t numberSize = 0;
  if (magic == kMagic16BitNumbers) {
    numberSize = 2;
  } else if (magic == kMagic32BitNumbers) {
    numberSize = 4;
  } else {
    return CursorAddressing::kUnknown;
  }
  const auto [names, booleans, numbers, strings, table] = std::array<std::size_t, 5>{
      static_cast<std::size_t>(header[1]), static_cast<std::size_t>(header[2]),
      static_cast<std::size_t>(header[3]), static_cast<std::size_t>(header[4]),
      static_cast<std::size_t>(header[5])};
  std::size_t at = 2 * kHeaderWords + names + booleans;
  at += at % 2;  // the numbers start on an even byte
  at += numbers * numberSize;
  const std::size_t offsets = at;
  if (offsets + 2 * strings + table > description.size()) return CursorAddressing::kUnknown;
  if (strings <= kCursorAddressIndex) return CursorAddressing::kAbsent;
  const auto offset = wordAt(description, offsets + 2 * kCursorAddressIndex);
  if (*offset <= kAbsentOffsets) return CursorAddressing::kAbsent;
  return static_cast<std::size_t>(*offset) < table ? CursorAddressing::kPresent
                                                   : CursorAddressing::kUnknown;
}

std::vector<std::string> descriptionFolders(const EnvironmentLookup& environment) {
  std::vector<std::string> folders;
  if (const char* own = environment("TERMINFO")) addFolder(folders, own);
  if (const char* home = environment("HOME"); home && *home) {
    folders.push_back(std::string(home) + "/.terminfo");
  }
  const char* list = environment("TERMINFO_DIRS");
  if (list == nullptr) {
    folders.insert(folders.end(), kSystemFolders.begin(), kSystemFolders.end());
    return folders;
  }
  const std::string_view entries = list;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(entries.find(':', start), entries.size());
    const std::string_view entry = entries.substr(start, end - start);
    if (entry.empty()) {
      folders.insert(folders.end(), kSystemFolders.begin(), kSystemFolders.end());
    } else {
      folders.emplace_back(entry);
    }
    if (end == entries.size()) break;
    start = end + 1;
  }
  return folders;
}

CursorAddressing cursorAddressingOf(std::string_view term,
                                    const std::vector<std::string>& folders) {
  if (!isPlainTerminalName(term)) return CursorAddressing::kUnknown;
  std::array<char, 3> hex{};
  std::snprintf(hex.data(), hex.size(), "%02x", static_cast<unsigned char>(term.front()));
  for (const std::string& folder : folders) {
    for (const std::string& subfolder : {std::string(1, term.front()), std::string(hex.data())}) {
      if (const auto bytes =
              readDescriptionFile(folder + "/" + subfolder + "/" + std::string(term)))
        return cursorAddressingIn(*bytes);
    }
  }
  return CursorAddressing::kUnknown;
}

std::optional<std::string> terminalTypeRefusal(const EnvironmentLookup& environment) {
  const char* term = environment("TERM");
  if (term == nullptr || *term == '\0') return lineFor("TERM non è impostata.");
  const std::string_view name = term;
  if (name == kDumbTerminal ||
      cursorAddressingOf(name, descriptionFolders(environment)) == CursorAddressing::kAbsent) {
    // Only plain names get this far (or "dumb"), so the name is safe to show.
    return lineFor("TERM=" + std::string(name) + " non lo sa fare.");
  }
  return std::nullopt;
}

}  // namespace platform
