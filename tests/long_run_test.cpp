// Ten thousand questions in one run, every operation at every level, on the simulated machine.
// A player reads each question off the screen, answers it right, wrong or not at all, and
// keeps its own tally: the counters line of every question and the final score must follow
// that tally exactly, and the run must not keep more texts alive the longer it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/text.h"
#include "quiz/game.h"
#include "support/game_script.h"
#include "support/simulated_machine.h"
#include "support/watching_display.h"

namespace support {
namespace {

constexpr int kOperations = 4;
constexpr int kLevels = 10;
// 400 visits to the menu, each operation and level chosen 10 times, 25 questions each.
constexpr int kRounds = 10;
constexpr int kQuestionsPerVisit = 25;
constexpr int kQuestions = kRounds * kOperations * kLevels * kQuestionsPerVisit;

constexpr std::string_view kOperationPrompt = "Scrivi il numero corrispondente.>? ";
constexpr std::string_view kLevelPrompt = "Scegli il livello : da 0 (Difficile) a 9 (Facile).>? ";
constexpr std::string_view kAgainPrompt = "Ancora(S/N)? ";
constexpr std::string_view kOtherOperationPrompt = "Altra operazione(S/N)? ";

// Thrown from the display when the screen shows what the player did not expect: the run
// stops at the first such frame, with the reason.
struct OffScript : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The printed form of a whole number: the sign's blank, the digits and one blank.
std::string number(long long value) {
  return " " + std::to_string(value) + " ";
}

std::string countersRow(int right, int wrong) {
  const std::string line = std::string(20, ' ') + "ESATTE: " + number(right) +
                           std::string(15, ' ') + "ERRATE: " + number(wrong);
  return rowWith({{1, line}});
}

std::string statusRow(int seconds) {
  return rowWith({{8, "HAI " + number(seconds) + "  SECONDI PER RISPONDERE. "}});
}

char signOf(int operation) {
  return "+-x:"[operation - 1];
}

struct Question {
  long long first;
  char sign;
  long long second;
  long long expected;
};

// The operands each operation may show: drawn within its bounds, a subtraction never below
// zero, a division exact with divisor and quotient at least 3.
bool withinBounds(const Question& q) {
  switch (q.sign) {
    case '+':
      return q.first >= 1 && q.first <= 1000 && q.second >= 1 && q.second <= 1000;
    case '-':
      return q.second >= 1 && q.second <= q.first && q.first <= 1000;
    case 'x':
      return q.first >= 1 && q.first <= 100 && q.second >= 1 && q.second <= 10;
    case ':':
      return q.second >= 3 && q.second <= 10 && q.expected >= 3 && q.expected <= 333;
  }
  return false;
}

// The question on row 8 once it is printed whole; nothing while it is not (yet) there.
std::optional<Question> readQuestion(const std::string& row) {
  Question q{};
  int end = -1;
  if (std::sscanf(row.c_str(), " QUANTO FA %lld %c %lld ?%n", &q.first, &q.sign, &q.second, &end) !=
          3 ||
      end < 0) {
    return std::nullopt;
  }
  const std::string shown = "QUANTO FA " + number(q.first) + q.sign + number(q.second) + "?";
  if (row != rowWith({{4, shown}})) throw OffScript("a question line out of shape: " + row);
  switch (q.sign) {
    case '+':
      q.expected = q.first + q.second;
      break;
    case '-':
      q.expected = q.first - q.second;
      break;
    case 'x':
      q.expected = q.first * q.second;
      break;
    case ':':
      if (q.second == 0 || q.first % q.second != 0) throw OffScript("an inexact division: " + row);
      q.expected = q.first / q.second;
      break;
    default:
      throw OffScript("an unknown sign: " + row);
  }
  if (!withinBounds(q)) throw OffScript("operands out of bounds: " + row);
  return q;
}

std::string screenText(const console::TextScreen& screen) {
  std::string text;
  for (int row = 1; row <= console::TextScreen::screenRows; ++row) {
    text += screen.rowText(row) + "\n";
  }
  return text;
}

enum class Outcome { right, wrong, timedOut };

struct Visit {
  int operation;
  int level;
};

// Plays the whole run by reading the screen at every frame and typing its replies ahead, at
// virtual times, as each prompt or question appears.
class Player {
 public:
  Player(ScriptedKeys& keys, const VirtualClock& clock) : keys_(keys), clock_(clock) {
    planVisits();
  }

  // The store whose live texts are counted at every question.
  void countTextsOf(const console::TextStore& texts) { texts_ = &texts; }

  void watch(const console::TextScreen& screen) {
    const bool lineInput = screen.cursorShown();
    if (lineInput && !cursorWasShown_) answerPrompt(screen);
    cursorWasShown_ = lineInput;
    // Reading the row only when its first cells could hold a question keeps this cheap.
    if (phase_ == Phase::awaitingClear && screen.rowText(8) == rowWith({})) {
      phase_ = Phase::awaitingQuestion;
    } else if (phase_ == Phase::awaitingQuestion && screen.cell(8, 4).code == 'Q') {
      if (const auto question = readQuestion(screen.rowText(8))) answerQuestion(*question, screen);
    }
  }

  int asked() const { return right_ + wrong_; }
  int right() const { return right_; }
  int wrong() const { return wrong_; }
  int timeOuts() const { return timeOuts_; }
  const std::map<int, int>& timeOutsByLevel() const { return timeOutsAt_; }
  int refusals() const { return refusals_; }
  bool done() const { return done_; }
  // How many questions each operation sign and countdown start showed.
  const std::map<std::pair<char, int>, int>& questionsShown() const { return questionsShown_; }
  // The count of live texts as each question appeared.
  const std::vector<int>& liveTexts() const { return liveTexts_; }

 private:
  enum class Phase { menu, awaitingClear, awaitingQuestion, answering };

  // Every operation and level once per round, in a fresh order each round.
  void planVisits() {
    for (int round = 0; round < kRounds; ++round) {
      std::vector<Visit> once;
      for (int operation = 1; operation <= kOperations; ++operation) {
        for (int level = 0; level < kLevels; ++level) once.push_back({operation, level});
      }
      for (std::size_t i = once.size() - 1; i > 0; --i) std::swap(once[i], once[below(i + 1)]);
      visits_.insert(visits_.end(), once.begin(), once.end());
    }
  }

  std::size_t below(std::size_t bound) { return engine_() % bound; }
  Micros thinking() { return Micros(below(300'000)); }

  void typeAt(Micros at, std::string_view typed, Micros between = Micros{0}) {
    for (const char c : typed) {
      keys_.add(at, console::charKey(static_cast<std::uint8_t>(c)));
      at += between;
    }
  }
  template <std::size_t N>
  std::string_view oneOf(const std::string_view (&replies)[N]) {
    return replies[below(N)];
  }

  void answerPrompt(const console::TextScreen& screen) {
    const std::string prompt =
        screen.rowText(screen.cursorRow()).substr(0, screen.cursorColumn() - 1);
    const Micros at = clock_.now() + thinking();
    const Visit& visit = visits_.at(visit_);
    if (prompt == kOperationPrompt) {
      if (refuseOnce()) {
        typeAt(at, std::string(oneOf(kRefusedOperations)) + "\r");
        return;
      }
      typeAt(at, std::to_string(visit.operation) + "\r");
    } else if (prompt == kLevelPrompt) {
      if (refuseOnce()) {
        typeAt(at, std::string(oneOf(kRefusedLevels)) + "\r");
        return;
      }
      typeAt(at, std::to_string(visit.level) + "\r");
      // The key that ends the key wait; how long it takes decides the questions.
      typeAt(at + Micros(below(3) == 0 ? 0 : below(5'000)), " ");
      questionsLeftInVisit_ = kQuestionsPerVisit;
      phase_ = Phase::awaitingClear;
    } else if (prompt == kAgainPrompt) {
      checkVerdict(screen);
      if (questionsLeftInVisit_ > 0) {
        typeAt(at, std::string(oneOf(kYes)) + "\r");
        phase_ = Phase::awaitingClear;
      } else {
        typeAt(at, std::string(oneOf(kNotYes)) + "\r");
      }
    } else if (prompt == kOtherOperationPrompt) {
      if (++visit_ < visits_.size()) {
        typeAt(at, std::string(oneOf(kNotNo)) + "\r");
        phase_ = Phase::menu;
      } else {
        typeAt(at, std::string(oneOf(kNo)) + "\r");
        done_ = true;
      }
    } else {
      throw OffScript("an unknown prompt: \"" + prompt + "\"");
    }
  }

  // Now and then a menu reply is refused first: the warning sounds and the prompt comes again.
  bool refuseOnce() {
    if (refusedLast_ || below(20) != 0) {
      refusedLast_ = false;
      return false;
    }
    refusedLast_ = true;
    ++refusals_;
    return true;
  }

  void answerQuestion(const Question& question, const console::TextScreen& screen) {
    const Visit& visit = visits_.at(visit_);
    const int seconds = 5 * visit.level + 5;
    if (question.sign != signOf(visit.operation)) {
      throw OffScript("a question of another operation: " + screen.rowText(8));
    }
    if (screen.rowText(2) != countersRow(right_, wrong_)) {
      throw OffScript("the counters line shows \"" + screen.rowText(2) + "\" after " +
                      std::to_string(right_) + " right and " + std::to_string(wrong_) + " wrong");
    }
    if (screen.rowText(4) != statusRow(seconds)) {
      throw OffScript("the countdown starts with \"" + screen.rowText(4) + "\"");
    }
    ++questionsShown_[{question.sign, seconds}];
    if (texts_) liveTexts_.push_back(texts_->liveCount());

    phase_ = Phase::answering;
    --questionsLeftInVisit_;
    expected_ = question.expected;
    outcome_ = chooseOutcome(seconds);
    if (outcome_ == Outcome::timedOut) ++timeOutsAt_[visit.level];
    // Two seconds and the keys fit within the shortest countdown (4 clock seconds and a bit).
    const Micros at = clock_.now() + Micros(below(2'000'001));
    typeAt(at, keysFor(outcome_, question.expected), below(2) == 0 ? Micros{0} : Micros{40'000});
  }

  // Time-outs at every level, but rarer the longer the countdown, so that each level spends
  // about as long in them as any other: 8 % of the questions at level 0, 0.8 % at level 9.
  Outcome chooseOutcome(int seconds) {
    if (below(1000) < 400u / seconds) return Outcome::timedOut;
    if (below(100) < 30) return Outcome::wrong;
    return Outcome::right;
  }

  // What the player types: the answer and Enter, or for a time-out nothing or digits only.
  std::string keysFor(Outcome outcome, long long expected) {
    const std::string digits = std::to_string(expected);
    const std::string other = std::to_string(expected + 1 + static_cast<long long>(below(9)));
    switch (outcome) {
      case Outcome::right:
        switch (below(5)) {
          case 0:
            return "0" + digits + "\r";  // leading zeros count as nothing
          case 1:
            return other + (below(2) == 0 ? "c" : "C") + digits + "\r";
          case 2:
            return "x" + digits + "\r";  // a stray letter is ignored
          case 3:
            if (expected == 0) return "\r";  // an empty answer is 0
            [[fallthrough]];
          default:
            return digits + "\r";
        }
      case Outcome::wrong:
        switch (below(3)) {
          case 0:
            return digits + "C" + other + "\r";
          case 1:
            if (expected != 0) return "\r";
            [[fallthrough]];
          default:
            return other + "\r";
        }
      case Outcome::timedOut:
        return below(2) == 0 ? "" : digits;  // digits not submitted are not judged
    }
    return "";
  }

  void checkVerdict(const console::TextScreen& screen) {
    if (phase_ != Phase::answering) throw OffScript("a verdict without a question");
    const std::string answerWas = number(expected_) + ".";
    switch (outcome_) {
      case Outcome::right:
        expectRow(screen, 15, rowWith({{8, "Bravo!Risposta esatta!"}}));
        ++right_;
        break;
      case Outcome::wrong:
        expectRow(screen, 15, rowWith({{8, "Mi dispiace,la risposta esatta era " + answerWas}}));
        ++wrong_;
        break;
      case Outcome::timedOut:
        expectRow(screen, 13, rowWith({{35, "Mi dispiace,il tempo e' scaduto."}}));
        expectRow(screen, 15, rowWith({{8, "La risposta esatta era " + answerWas}}));
        ++wrong_;
        ++timeOuts_;
        break;
    }
    phase_ = Phase::menu;
  }

  void expectRow(const console::TextScreen& screen, int row, const std::string& expected) {
    if (screen.rowText(row) == expected) return;
    throw OffScript("question " + std::to_string(asked() + 1) + ": row " + std::to_string(row) +
                    " shows \"" + screen.rowText(row) + "\" instead of \"" + expected + "\"");
  }

  static constexpr std::string_view kYes[] = {"S", "s"};
  static constexpr std::string_view kNotYes[] = {"n", "N", "", "si"};
  static constexpr std::string_view kNo[] = {"n", "N"};
  static constexpr std::string_view kNotNo[] = {"S", "s", "", "1"};
  static constexpr std::string_view kRefusedOperations[] = {"5", "0", "", "12", "a", " 1 "};
  static constexpr std::string_view kRefusedLevels[] = {"10", "-1", "", "a", " 1 "};

  ScriptedKeys& keys_;
  const VirtualClock& clock_;
  std::mt19937 engine_{20'251'231};
  std::vector<Visit> visits_;
  std::size_t visit_ = 0;
  Phase phase_ = Phase::menu;
  bool cursorWasShown_ = false;
  bool refusedLast_ = false;
  bool done_ = false;
  int questionsLeftInVisit_ = 0;
  long long expected_ = 0;
  Outcome outcome_ = Outcome::right;
  int right_ = 0;
  int wrong_ = 0;
  int timeOuts_ = 0;
  int refusals_ = 0;
  std::map<std::pair<char, int>, int> questionsShown_;
  std::map<int, int> timeOutsAt_;
  const console::TextStore* texts_ = nullptr;
  std::vector<int> liveTexts_;
};

TEST(LongRun, TenThousandQuestionsKeepExactCountsAndFlatMemory) {
  SimulatedMachine machine;
  // The run lasts some hours of virtual time; started late in the evening, it goes on past
  // midnight.
  machine.clock.setMidnightOffset(22ull * 3600 * 1'000'000);
  Player player(machine.keys, machine.clock);
  WatchingDisplay display([&player](const console::TextScreen& screen) { player.watch(screen); });
  auto console = std::make_unique<console::Console>(
      console::Machine{display, machine.keys, machine.machineClock, machine.tones});
  player.countTextsOf(console->texts());

  int status = -1;
  try {
    status = quiz::runGame(*console);
  } catch (const OffScript& error) {
    FAIL() << error.what() << "\n" << screenText(console->screen());
  } catch (const ScriptExhausted& error) {
    FAIL() << error.what() << " (after " << player.asked() << " questions)\n"
           << screenText(console->screen());
  }

  EXPECT_EQ(status, 0);
  ASSERT_TRUE(player.done());
  ASSERT_TRUE(display.finished());
  ASSERT_EQ(player.asked(), kQuestions);

  // Each right answer is worth 400 points in a game of 10 questions or more.
  const console::TextScreen& last = display.finalScreen();
  EXPECT_EQ(last.rowText(8), rowWith({{25, "Il tuo punteggio e' stato:"}}));
  EXPECT_EQ(last.rowText(9), rowWith({{16, std::to_string(400LL * player.right())}}));
  EXPECT_EQ(last.rowText(13), rowWith({{25, "Grazie per la partita!"}}));

  // Every operation at every level, with the countdown its level gives.
  std::map<std::pair<char, int>, int> expectedShown;
  for (int operation = 1; operation <= kOperations; ++operation) {
    for (int level = 0; level < kLevels; ++level) {
      expectedShown[{signOf(operation), 5 * level + 5}] = kRounds * kQuestionsPerVisit;
    }
  }
  EXPECT_EQ(player.questionsShown(), expectedShown);
  EXPECT_EQ(player.timeOutsByLevel().size(), static_cast<std::size_t>(kLevels));
  EXPECT_GT(player.right(), 0);
  EXPECT_GT(player.wrong(), player.timeOuts());

  // A warning for each refused menu reply and each time-out; the first an octave higher.
  const std::vector<ToneSegment> tones = machine.tones.tones();
  ASSERT_EQ(tones.size(), static_cast<std::size_t>(player.refusals() + player.timeOuts()));
  EXPECT_EQ(tones.front().divisor, kFirstWarning);
  for (std::size_t i = 1; i < tones.size(); ++i) {
    ASSERT_EQ(tones[i].divisor, kLaterWarning) << "warning " << i;
    ASSERT_EQ(tones[i].ticks(), 255u) << "warning " << i;
  }

  // Memory stays flat: no more texts alive late in the run than early on, and none left once
  // the console is gone. The display keeps no frames, only the last screen.
  const std::vector<int>& live = player.liveTexts();
  const int earlyMost = *std::max_element(live.begin(), live.begin() + 100);
  const int lateMost = *std::max_element(live.end() - 1000, live.end());
  EXPECT_LE(lateMost, earlyMost);
  EXPECT_EQ(console->texts().liveCount(), 0) << "the game's texts are all released";
  console.reset();
  EXPECT_EQ(machine.keys.keysLeft(), 0u);
}

}  // namespace
}  // namespace support
