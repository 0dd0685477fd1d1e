// What the page says aloud of whole games on the simulated machine: the screen is read each
// time the game waits for a key, as the page reads it each time the game sleeps.
#include "platform/web/screen_speech.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "quiz/game.h"
#include "support/simulated_machine.h"

namespace {

using support::Micros;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

Micros seconds(double s) {
  return Micros(static_cast<long long>(s * 1e6));
}

// Every screen the display shows goes to the speech as well.
class SpeakingDisplay : public console::Display {
 public:
  SpeakingDisplay(console::Display& shown, platform::ScreenSpeech& speech)
      : shown_(shown), speech_(speech) {}
  void present(const console::TextScreen& screen) override {
    shown_.present(screen);
    speech_.show(screen);
  }
  void ringBell() override { shown_.ringBell(); }
  void finish(const console::TextScreen& screen) override {
    shown_.finish(screen);
    speech_.show(screen);
  }

 private:
  console::Display& shown_;
  platform::ScreenSpeech& speech_;
};

struct Said {
  Micros at;
  std::vector<std::string> lines;
};

// Each time the game waits for keys, what the speech says then.
class ListeningKeys : public console::KeySource {
 public:
  ListeningKeys(support::SimulatedMachine& machine, platform::ScreenSpeech& speech)
      : machine_(machine), speech_(speech) {}
  void collectKeys(console::KeyQueue& queue) override { machine_.keys.collectKeys(queue); }
  void waitForKeys(console::Micros deadline) override {
    listen();
    machine_.keys.waitForKeys(deadline);
  }
  void listen() {
    platform::ScreenSpeech::Reading reading = speech_.settle();
    lastRows = reading.rows;
    if (!reading.said.empty()) said.push_back({machine_.clock.now(), std::move(reading.said)});
  }

  std::vector<Said> said;
  std::vector<std::string> lastRows;

 private:
  support::SimulatedMachine& machine_;
  platform::ScreenSpeech& speech_;
};

struct Script {
  Micros at;
  std::string keys;
};

// The game with `script` typed, run to its end or until it waits for a key the script lacks.
struct SpokenGame {
  explicit SpokenGame(const std::vector<Script>& script) {
    for (const Script& step : script) machine.type(step.at, step.keys);
    SpeakingDisplay display(machine.display, speech);
    console::Console console({display, keys, machine.machineClock, machine.tones});
    try {
      quiz::runGame(console);
    } catch (const support::ScriptExhausted&) {
    }
    keys.listen();
  }

  // Row `row` of the last screen shown.
  std::string row(int row) const { return machine.display.frames().back().screen.rowText(row); }

  // Every line said, in order.
  std::vector<std::string> lines() const {
    std::vector<std::string> all;
    for (const Said& group : keys.said)
      all.insert(all.end(), group.lines.begin(), group.lines.end());
    return all;
  }
  // The lines said from `from` on, up to (not including) `to`.
  std::vector<std::string> linesBetween(Micros from, Micros to) const {
    std::vector<std::string> some;
    for (const Said& group : keys.said) {
      if (group.at >= from && group.at < to)
        some.insert(some.end(), group.lines.begin(), group.lines.end());
    }
    return some;
  }

  support::SimulatedMachine machine;
  platform::ScreenSpeech speech;
  ListeningKeys keys{machine, speech};
};

constexpr const char* kOperationPrompt = "Scrivi il numero corrispondente.>?";
constexpr const char* kLevelPrompt = "Scegli il livello : da 0 (Difficile) a 9 (Facile).>?";
constexpr const char* kKeyRequest = "Premi un tasto qualsiasi...";

// The sum the first question of an addition asks, with these keys before it.
std::string firstSum(const std::vector<Script>& script) {
  SpokenGame game(script);
  const std::regex question(R"(QUANTO FA\s+(\d+)\s*\+\s*(\d+)\s*\?)");
  std::smatch parts;
  for (const std::string& row : game.machine.rowHistory(8)) {
    if (std::regex_search(row, parts, question)) {
      return std::to_string(std::stoi(parts[1]) + std::stoi(parts[2]));
    }
  }
  ADD_FAILURE() << "no question was shown";
  return "";
}

TEST(ScreenSpeech, TheStartScreenIsReadWholeAndEachPromptOnceAsItComes) {
  // Two refused replies (one with a digit, one empty), then the operation and the level.
  const SpokenGame game(
      {{seconds(1), "5\r"}, {seconds(3), "\r"}, {seconds(5), "1\r"}, {seconds(7), "9\r"}});
  ASSERT_GE(game.keys.said.size(), 5u);
  EXPECT_THAT(
      game.keys.said[0].lines,
      AllOf(Contains(HasSubstr("Numerandia")), Contains(HasSubstr("Menu'operazioni")),
            Contains(">1 - Addizione"), Contains(">4 - Divisione"), Contains(kOperationPrompt)));
  EXPECT_EQ(game.keys.said[0].lines.back(), kOperationPrompt);
  // Each refusal brings the same prompt back, and that is all that is said: the typed reply
  // is the player's own.
  EXPECT_THAT(game.linesBetween(seconds(1), seconds(11)),
              ElementsAre(kOperationPrompt, kOperationPrompt, kLevelPrompt, kKeyRequest));
}

TEST(ScreenSpeech, AQuestionItsCountdownAboutEveryTenSecondsAndTheVerdict) {
  const std::vector<Script> toQuestion{{seconds(1), "1\r"}, {seconds(2), "9\r"}, {seconds(3), "x"}};
  const std::string sum = firstSum(toQuestion);
  std::vector<Script> script = toQuestion;
  // The digits over half a minute into the 50 seconds, Enter a second later.
  script.push_back({seconds(36), sum});
  script.push_back({seconds(37), "\r"});
  const SpokenGame game(script);

  const std::vector<std::string> question = game.linesBetween(seconds(3), seconds(3.5));
  EXPECT_THAT(question, ElementsAre(HasSubstr("ESATTE: 0 ERRATE: 0"),
                                    "HAI 50 SECONDI PER RISPONDERE.", HasSubstr("QUANTO FA")));
  EXPECT_THAT(game.linesBetween(seconds(3.5), seconds(37)),
              ElementsAre("HAI 40 SECONDI PER RISPONDERE.", "HAI 30 SECONDI PER RISPONDERE.",
                          "HAI 20 SECONDI PER RISPONDERE."));
  EXPECT_THAT(game.linesBetween(seconds(37), seconds(60)),
              ElementsAre("Bravo!Risposta esatta!", "Ancora(S/N)?"));
}

TEST(ScreenSpeech, ATimeOutItsLastFiveSecondsTheRightAnswerAndTheScore) {
  const SpokenGame game({{seconds(1), "1\r"},
                         {seconds(2), "0\r"},
                         {seconds(3), "x"},
                         {seconds(20), "n\r"},
                         {seconds(22), "n\r"}});
  const std::vector<std::string> lines = game.linesBetween(seconds(3), seconds(20));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "HAI 5 SECONDI PER RISPONDERE.");
  const std::vector<std::string> countdown(lines.begin() + 3, lines.end() - 3);
  EXPECT_THAT(countdown,
              ElementsAre("HAI 4 SECONDI PER RISPONDERE.", "HAI 3 SECONDI PER RISPONDERE.",
                          "HAI 2 SECONDI PER RISPONDERE.", "HAI 1 SECONDI PER RISPONDERE."));
  EXPECT_THAT(
      std::vector<std::string>(lines.end() - 3, lines.end()),
      ElementsAre("Mi dispiace,il tempo e' scaduto.",
                  testing::MatchesRegex("La risposta esatta era [0-9]+ \\."), "Ancora(S/N)?"));
  EXPECT_THAT(game.linesBetween(seconds(20), seconds(22)), ElementsAre("Altra operazione(S/N)?"));
  EXPECT_THAT(game.linesBetween(seconds(22), seconds(60)),
              ElementsAre("Il tuo punteggio e' stato:", "0", "Grazie per la partita!"));
  EXPECT_THAT(game.keys.lastRows,
              ElementsAre("Il tuo punteggio e' stato:", "0", "Grazie per la partita!"));
}

TEST(ScreenSpeech, RepliesThatScrollTheScreenBringOnlyTheNewPrompt) {
  // From row 8 on, enough refused replies to scroll the screen by a few rows.
  std::vector<Script> script;
  for (int reply = 0; reply < 20; ++reply) script.push_back({seconds(1 + 2 * reply), "7\r"});
  const SpokenGame game(script);
  const std::vector<std::string> replies = game.linesBetween(seconds(1), seconds(60));
  EXPECT_EQ(replies, std::vector<std::string>(20, kOperationPrompt));
  EXPECT_THAT(game.row(24), HasSubstr(kOperationPrompt));
  EXPECT_THAT(game.row(1), Not(HasSubstr("Numerandia")));
}

TEST(ScreenSpeech, RowsAreTheirGlyphsWithBlanksRunTogetherAndBlankRowsLeftOut) {
  console::TextScreen screen;
  screen.moveCursor(3, 5);
  // A heart, a smiley, the blank of code 255 and a run of blanks, then a letter with a grave.
  screen.putChars("\x03\x01\xff   x\x85");
  screen.moveCursor(10, 70);
  screen.putChars("fine   ");
  EXPECT_EQ(platform::rowSpeechText(screen, 3), "\u2665\u263a x\u00e0");
  EXPECT_EQ(platform::rowSpeechText(screen, 1), "");

  platform::ScreenSpeech speech;
  speech.show(screen);
  const platform::ScreenSpeech::Reading first = speech.settle();
  EXPECT_TRUE(first.rowsChanged);
  EXPECT_THAT(first.rows, ElementsAre("\u2665\u263a x\u00e0", "fine"));
  EXPECT_THAT(first.said, ElementsAre("\u2665\u263a x\u00e0", "fine"));
  speech.show(screen);
  const platform::ScreenSpeech::Reading again = speech.settle();
  EXPECT_FALSE(again.rowsChanged);
  EXPECT_THAT(again.said, IsEmpty());
  EXPECT_THAT(again.rows, Not(IsEmpty()));
}

}  // namespace
