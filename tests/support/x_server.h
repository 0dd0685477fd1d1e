// An X server of the test's own: Debian's Xvfb on a free display, its screen kept in a file
// that is read straight back as pixels (no X request, so reading never disturbs the program
// under test).
//
//   support::XvfbServer x;
//   if (!x.running()) GTEST_SKIP() << x.whyNot();
//   ... run a program with "DISPLAY=" + x.display() ...
//   const std::vector<std::uint32_t> shown = x.pixels(left, top, width, height);
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/pty_harness.h"

namespace support {

struct XvfbOptions {
  int width = 1600;
  int height = 1000;
};

class XvfbServer {
 public:
  explicit XvfbServer(XvfbOptions options = {});
  // Stops the server and removes its screen file.
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Whether the server came up; if not, why (for GTEST_SKIP).
  bool running() const { return pid_ > 0 && screen_ != nullptr; }
  const std::string& whyNot() const { return whyNot_; }

  // The display's name, as DISPLAY takes it: ":7".
  const std::string& display() const { return display_; }
  int width() const { return options_.width; }
  int height() const { return options_.height; }

  // The pixels of the screen's rectangle as shown now, row by row, each 0xRRGGBB; pixels
  // outside the screen read as 0.
  std::vector<std::uint32_t> pixels(int left, int top, int width, int height) const;

 private:
  void start();
  bool mapScreen();

  XvfbOptions options_;
  pid_t pid_ = -1;
  std::string display_;
  std::string whyNot_;
  std::string screenDirectory_;
  const std::uint8_t* screen_ = nullptr;  // the mapped screen file
  std::size_t screenSize_ = 0;
  std::size_t pixelsOffset_ = 0;
  std::size_t bytesPerLine_ = 0;
  bool littleEndianPixels_ = true;
};

}  // namespace support
