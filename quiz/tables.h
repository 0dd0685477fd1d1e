// The fixed numbers of the game: what each operation asks, how long a question lasts, and
// where everything stands on the 25 x 80 screen (row first, both from 1).
#pragma once

#include <array>
#include <string_view>

#include "console/real.h"

namespace quiz {

struct OperationEntry {
  std::string_view menuLine;
  console::Real maxFirst;  // operands are drawn from 1 to these bounds
  console::Real maxSecond;
  std::string_view sign;
  int cancelBlanks;  // cells the cancel key blanks at least; the division's answers are longer
};

enum OperationNumber { kAddition = 1, kSubtraction, kMultiplication, kDivision };

// Indexed by operation - 1.
inline constexpr std::array<OperationEntry, 4> kOperations{{
    {">1 - Addizione", 1000, 1000, "+", 11},
    {">2 - Sottrazione", 1000, 1000, "-", 11},
    {">3 - Moltiplicazione", 100, 10, "x", 11},
    {">4 - Divisione", 1000, 10, ":", 15},
}};

inline constexpr int kPollsPerSecond = 350;
// A question lasts kSecondsPerLevel * level + kSecondsPerLevel seconds: 5 at level 0, 50 at 9.
inline constexpr int kSecondsPerLevel = 5;

// Division: a drawn divisor below kSmallestDivisor is raised by kDivisorRaise; a quotient
// below kSmallestQuotient is drawn again from kSmallestQuotient to kSmallestQuotient + 7.
inline constexpr int kSmallestDivisor = 3;
inline constexpr int kDivisorRaise = 2;
inline constexpr int kSmallestQuotient = 3;
inline constexpr int kQuotientSpread = 8;

// Points per right answer: more for a longer game.
inline constexpr int kShortGameQuestions = 5;
inline constexpr int kMediumGameQuestions = 10;
inline constexpr int kPointsPerRightAnswer = 100;
inline constexpr int kMediumGameFactor = 2;
inline constexpr int kLongGameFactor = 4;

// Screen positions.
inline constexpr int kCountersRow = 2;  // after a cleared screen and one empty line
inline constexpr int kStatusRow = 4, kStatusColumn = 8;
inline constexpr int kQuestionRow = 8, kQuestionColumn = 4;
inline constexpr int kAnswerRow = 8, kFirstAnswerColumn = 30;
inline constexpr int kLastColumn = 80;
inline constexpr int kVerdictRow = 15, kVerdictColumn = 8;
inline constexpr int kTimeOutRow = 13, kTimeOutColumn = 35;
inline constexpr int kScoreRow = 8, kScoreColumn = 25;  // the score follows in the next zone
inline constexpr int kFarewellRow = 13, kFarewellColumn = 25;

// Screen set-up: the 80-column text mode, yellow on red, light magenta border.
inline constexpr int kTextMode = 0, kColorBurst = 0, kPage = 0;
inline constexpr int kLineWidth = 80;
inline constexpr int kForeground = 14, kBackground = 4, kBorder = 13;

// The warning tones: three octaves down, then one C. The lowered octave stays for the run.
inline constexpr std::string_view kRefusedTune = "<<<c";
inline constexpr std::string_view kTimeUpTune = "<<<C";

}  // namespace quiz
