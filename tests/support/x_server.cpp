/*
 * Starts Xvfb as a child process and reads its screen through a shared memory mapping of the file
 * it draws into. Start-up is a chain in which each step needs the one before: a private directory,
 * a pipe, the server, the display's number read from the pipe, then the mapping and a check of its
 * header. A step that fails leaves its reason in whyNot_ and ends the chain, and the destructor
 * undoes whatever was reached. After that, pixels() only does arithmetic on the mapped bytes.
 */
#include "support/x_server.h"

#include "support/spawned_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr Millis kStartTimeout{30'000};

// The screen file is an image in the X window dump format: a header of 32-bit fields, most
// significant byte first, then the window's name, a colour map and the pixels.
struct DumpHeader {
  // The members stand in the file's order, since the decoded fields are copied over them as one
  // block: 20 fields of 4 bytes, 80 bytes without padding.
  std::uint32_t headerSize, fileVersion, pixmapFormat, depth, width, height, xOffset, byteOrder,
      bitmapUnit, bitOrder, bitmapPad, bitsPerPixel, bytesPerLine, visualClass, redMask, greenMask,
      blueMask, bitsPerRgb, colormapEntries, colorCount;
};
constexpr std::size_t kDumpHeaderFields = sizeof(DumpHeader) / sizeof(std::uint32_t);
constexpr std::size_t kDumpColorSize = 12;
constexpr std::uint32_t kDumpVersion = 7;
constexpr std::uint32_t kZPixmap = 2;
constexpr std::uint32_t kLsbFirst = 0;

// Reads one header field whatever the machine's byte order: the bytes 00 00 01 02 give 258. Each
// byte is widened before its shift so that the top one cannot run into a sign bit.
std::uint32_t bigEndianAt(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace

XvfbServer::XvfbServer(XvfbOptions options) : options_(options) {
  start();
}

void XvfbServer::start() {
  if (::access(kXvfb, X_OK) != 0) {
    whyNot_ = "Xvfb is not installed (Debian package xvfb)";
    return;
  }
  // A writable array, because mkdtemp replaces the X's in place.
  char directory[] = "/tmp/numerandia-xvfb-XXXXXX";
  if (::mkdtemp(directory) == nullptr) {
    whyNot_ = std::string("no directory for the screen file: ") + std::strerror(errno);
    return;
  }
  screenDirectory_ = directory;
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    whyNot_ = "no pipe for the display's number";
    return;
  }
  // The write end goes to the server as descriptor 3, where it writes the display's number
  // once it accepts clients.
  const std::string screen =
      std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24";
  try {
    pid_ = spawnTiedToThisProcess({kXvfb, "-displayfd", "3", "-screen", "0", screen, "-fbdir",
                                   screenDirectory_, "-nolisten", "tcp", "-noreset"},
                                  {}, {.extraDescriptor = ready[1], .extraTarget = 3});
  } catch (const std::runtime_error& error) {
    pid_ = -1;
    whyNot_ = std::string("Xvfb did not start: ") + error.what();
  }
  ::close(ready[1]);
  if (pid_ < 0) {
    ::close(ready[0]);
    return;
  }

  std::string number;
  const auto deadline = Clock::now() + kStartTimeout;
  while (number.empty() || number.back() != '\n') {
    // The time left is worked out anew each turn, so a number arriving in pieces cannot stretch
    // the total wait.
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    pollfd readable{ready[0], POLLIN, 0};
    if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) break;
    char buffer[16];
    const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
    // read() gives 0 once no write end is open. Ours was closed above, so a server that exits
    // early ends the wait without using up the timeout.
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ready[0]);
  if (number.empty() || number.back() != '\n') {
    whyNot_ = "Xvfb did not come up (no display number within " +
              std::to_string(kStartTimeout.count() / 1000) + " s)";
    return;
  }
  // Drops the newline that marked the number as complete: "7\n" becomes ":7".
  display_ = ":" + number.substr(0, number.size() - 1);
  if (!mapScreen()) return;
}

bool XvfbServer::mapScreen() {
  const std::string path = screenDirectory_ + "/Xvfb_screen0";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    whyNot_ = "Xvfb's screen file " + path + " cannot be read";
    if (fd >= 0) ::close(fd);
    return false;
  }
  // MAP_SHARED makes the server's later drawing visible here without mapping again. The mapping
  // outlives the descriptor, which is closed next.
  void* mapped =
      ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) {
    whyNot_ = "Xvfb's screen file cannot be mapped";
    return false;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(mapped);
  screenSize_ = static_cast<std::size_t>(status.st_size);
  std::uint32_t fields[kDumpHeaderFields];
  for (std::size_t i = 0; i < kDumpHeaderFields; ++i) fields[i] = bigEndianAt(bytes + 4 * i);
  DumpHeader header;
  std::memcpy(&header, fields, sizeof header);
  // The pixels follow the header, whose size includes the window's name, and the colour map. A
  // header of 100 bytes with 256 colours would put them at 100 + 256 * 12 = 3172.
  pixelsOffset_ = header.headerSize + header.colorCount * kDumpColorSize;
  bytesPerLine_ = header.bytesPerLine;
  littleEndianPixels_ = header.byteOrder == kLsbFirst;
  // pixels() relies on all of this: four bytes to a pixel, red, green and blue in these places,
  // the size asked for, and every row inside the mapping.
  const bool usable = header.fileVersion == kDumpVersion && header.pixmapFormat == kZPixmap &&
                      header.bitsPerPixel == 32 && header.redMask == 0xFF0000 &&
                      header.greenMask == 0x00FF00 && header.blueMask == 0x0000FF &&
                      header.width == static_cast<std::uint32_t>(options_.width) &&
                      header.height == static_cast<std::uint32_t>(options_.height) &&
                      pixelsOffset_ + bytesPerLine_ * header.height <= screenSize_;
  if (!usable) {
    ::munmap(mapped, screenSize_);
    whyNot_ = "Xvfb's screen file is not a 32-bit true-colour dump";
    return false;
  }
  // Set only after the checks, so running() stays false when any step has failed.
  screen_ = bytes;
  return true;
}

XvfbServer::~XvfbServer() {
  if (screen_ != nullptr) ::munmap(const_cast<std::uint8_t*>(screen_), screenSize_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // Comes after the server has been waited for, so it no longer writes here. The error_code form
  // keeps a failed removal from throwing out of the destructor.
  if (!screenDirectory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(screenDirectory_, ignored);
  }
}

std::vector<std::uint32_t> XvfbServer::pixels(int left, int top, int width, int height) const {
  // Starts as zeros, so the pixels skipped below keep the 0 promised for places outside the
  // screen.
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(height));
  if (screen_ == nullptr) return out;
  for (int y = 0; y < height; ++y) {
    const int screenY = top + y;
    if (screenY < 0 || screenY >= options_.height) continue;
    const std::uint8_t* row =
        screen_ + pixelsOffset_ + static_cast<std::size_t>(screenY) * bytesPerLine_;
    for (int x = 0; x < width; ++x) {
      const int screenX = left + x;
      if (screenX < 0 || screenX >= options_.width) continue;
      const std::uint8_t* p = row + 4 * static_cast<std::size_t>(screenX);
      // The bytes 33 22 11 00 in little-endian order and 00 11 22 33 in the other both give
      // 0x112233; the fourth byte is left out.
      const std::uint32_t value =
          littleEndianPixels_
              ? (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16)
              : (std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16);
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
          static_cast<std::size_t>(x)] = value & 0xFFFFFF;
    }
  }
  return out;
}

}  // namespace support
