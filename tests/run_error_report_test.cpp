// The report of a run error: tones first, then the message on the line after the print
// position, in light grey on black, and the run ends with the error's code.
#include <gtest/gtest.h>

#include <string>

#include "console/run_error.h"
#include "support/simulated_machine.h"

namespace support {
namespace {

using console::RunError;

class RunErrorReport : public testing::Test {
 protected:
  RunErrorReport() {
    machine.console = std::make_unique<console::Console>(machine.machine());
    console().startProgram();
    console().setColors(14, 4, 13);
    console().clearScreen();
  }

  console::Console& console() { return *machine.console; }

  // Raises `code` the way a failing console operation does, and reports it.
  int report(std::uint8_t code) {
    try {
      console::raiseRunError(code, console::Where::current());
    } catch (const RunError& error) {
      return console().reportRunError(error);
    }
    return -1;
  }

  // The first recorded frame whose row holds the start of a message.
  const Frame& messageFrame(int row) { return machine.firstFrameShowing(row, "Error "); }

  SimulatedMachine machine;
};

TEST_F(RunErrorReport, ComesAfterTheQueuedTonesHaveSounded) {
  console().playTune("MB C D");  // two notes left playing in the background
  EXPECT_EQ(report(5), 5);

  const auto tones = machine.tones.tones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_GE(messageFrame(2).at, machine.tones.timeOfTick(tones.back().endTick));
}

TEST_F(RunErrorReport, StandsOnTheLineAfterThePrintPositionInLightGreyOnBlack) {
  console().moveCursor(10, 20);
  console().printText("abc");  // the print position is left mid-line
  EXPECT_EQ(report(5), 5);

  const std::string row = machine.row(11);
  EXPECT_EQ(row.substr(0, 20), "Error 5 at pgm-ctr: ");
  EXPECT_EQ(machine.screen().cell(11, 1).attribute, 0x07);
  EXPECT_EQ(machine.screen().cell(10, 20).attribute, 0x4E);  // the screen above stays
  EXPECT_TRUE(machine.display.finished());
}

TEST_F(RunErrorReport, AnInternalFaultShowsNoPosition) {
  EXPECT_EQ(report(console::kTextStoreDamaged), 242);
  EXPECT_EQ(machine.row(2).substr(0, 10), "Error 242 ");
  EXPECT_EQ(machine.row(2).find("pgm-ctr"), std::string::npos);
}

TEST_F(RunErrorReport, ANotedArithmeticFaultTakesThePlaceOfTheCode) {
  console().divideReals(1, 0);
  EXPECT_EQ(report(5), 11);
  EXPECT_EQ(machine.row(2).substr(0, 9), "Error 11 ");
  EXPECT_EQ(console().pendingError(), 0);
}

}  // namespace
}  // namespace support
