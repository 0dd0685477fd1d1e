// The start of the game on the terminal: the first screen reaches the terminal whole, in one
// write, with each cell of the grid painted once, when the game first looks at the keys; then
// the display writes as usual.
#include "platform/terminal/first_screen_hold.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "quiz/game.h"
#include "support/simulated_machine.h"
#include "support/virtual_terminal.h"

namespace {

constexpr const char* kOperationPrompt = "Scrivi il numero corrispondente.>? ";

// A terminal that keeps each write() apart: the display writes into one end of a socket pair
// of packets, and every packet read at the other end is one write.
class PacketTerminal {
 public:
  PacketTerminal() {
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, ends_.data()) != 0) {
      throw std::runtime_error("socketpair failed");
    }
  }
  ~PacketTerminal() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  int writeEnd() const { return ends_[0]; }
  // The writes made since the last call, one string each.
  std::vector<std::string> writes() {
    std::vector<std::string> packets;
    std::array<char, 65536> buffer;
    for (;;) {
      const ssize_t got = ::recv(ends_[1], buffer.data(), buffer.size(), 0);
      if (got <= 0) break;
      packets.emplace_back(buffer.data(), static_cast<std::size_t>(got));
    }
    return packets;
  }

 private:
  std::array<int, 2> ends_{-1, -1};
};

// The glyphs in `bytes`, escape sequences left out: one per cell drawn.
std::size_t glyphsIn(const std::string& bytes) {
  const std::string text = std::regex_replace(bytes, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
  std::size_t glyphs = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++glyphs;  // UTF-8 lead bytes
  }
  return glyphs;
}

// The real display and the hold over the simulated machine's keys, clock and tones.
struct TerminalStart {
  support::SimulatedMachine machine;
  PacketTerminal terminal;
  platform::TerminalDisplay display{terminal.writeEnd(), {platform::ColorMode::kIndexed256, true}};
  int shown = 0;
  platform::FirstScreenHold hold{machine.keys, display, [this] { ++shown; }};
  std::unique_ptr<console::Console> console;

  // Runs the game until it waits for a key the script does not hold.
  void runUntilKeysRunOut() {
    console = std::make_unique<console::Console>(
        console::Machine{display, hold, machine.machineClock, machine.tones});
    EXPECT_THROW(quiz::runGame(*console), support::ScriptExhausted);
  }
};

TEST(FirstScreen, GoesOutInOneWriteWithEachCellPaintedOnce) {
  TerminalStart start;
  start.runUntilKeysRunOut();

  const std::vector<std::string> writes = start.terminal.writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(glyphsIn(writes[0]), 25u * 80u);
  EXPECT_EQ(start.shown, 1);
  support::VirtualTerminal terminal(25, 80);
  terminal.feed(writes[0]);
  EXPECT_EQ(terminal.rowText(8).substr(0, std::string(kOperationPrompt).size()), kOperationPrompt);
  EXPECT_TRUE(terminal.cursor().visible);
  EXPECT_EQ(terminal.cell(1, 11).glyph, "N");
  EXPECT_EQ(terminal.cell(25, 80).background.index, 124) << "the whole grid is red";
}

TEST(FirstScreen, IsFollowedByTheUsualWrites) {
  TerminalStart start;
  start.machine.type(support::Micros{0}, "5");
  start.runUntilKeysRunOut();

  // The screen, then the echo of the key typed ahead, in a write of its own.
  const std::vector<std::string> writes = start.terminal.writes();
  ASSERT_EQ(writes.size(), 2u);
  support::VirtualTerminal terminal(25, 80);
  terminal.feed(writes[0]);
  terminal.feed(writes[1]);
  EXPECT_NE(terminal.rowText(8).find(std::string(kOperationPrompt) + "5"), std::string::npos)
      << terminal.screenText();
  EXPECT_EQ(start.shown, 1);
}

}  // namespace
