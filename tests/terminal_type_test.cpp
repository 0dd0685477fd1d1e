// Telling the terminals that cannot show the game: compiled descriptions built here byte by
// byte in both formats, the system's own descriptions, where they are looked for, and the
// refusal line.
#include "platform/terminal/terminal_type.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using platform::CursorAddressing;

// A compiled description: the header, the names, the booleans, the numbers in `numberSize`
// bytes each, the string offsets and the string table, as the system's compiler writes them.
struct Description {
  // Octal 0432 is 0x011A, written low byte first as 1A 01. It goes with two-byte numbers, so a
  // case that sets 01036 has to set numberSize to 4 as well.
  std::uint16_t magic = 0432;
  std::size_t numberSize = 2;
  std::string names = "test|a terminal of the test";
  std::size_t booleans = 3;
  std::size_t numbers = 2;
  // Positions in `table`, one per string capability in terminfo's fixed order. -1 marks an absent
  // string and -2 a cancelled one.
  std::vector<std::int16_t> stringOffsets;
  std::string table;

  // Lays the sections out in the order of the compiled format, taking the header's counts from the
  // fields, so a case stays consistent whatever it changes.
  std::string bytes() const {
    std::string out;
    // Masking each byte makes negative offsets come out in two's complement: -1 becomes FF FF and
    // -2 becomes FE FF.
    auto word = [&](int value) {
      out += static_cast<char>(value & 0xff);
      out += static_cast<char>((value >> 8) & 0xff);
    };
    // The terminating NUL counts towards the size in the header: the default names take 27 + 1 =
    // 28 bytes.
    const std::string namesField = names + '\0';
    for (int value : {static_cast<int>(magic), static_cast<int>(namesField.size()),
                      static_cast<int>(booleans), static_cast<int>(numbers),
                      static_cast<int>(stringOffsets.size()), static_cast<int>(table.size())}) {
      word(value);
    }
    out += namesField;
    out += std::string(booleans, '\1');
    // The numbers must start at an even position. By default 12 header bytes, 28 of names and 3
    // booleans make 43, so one padding byte brings it to 44.
    if (out.size() % 2 != 0) out += '\0';
    // Bytes of FF read as -1, an absent number, in either width.
    out += std::string(numbers * numberSize, '\xff');
    for (std::int16_t offset : stringOffsets) word(offset);
    out += table;
    return out;
  }
};

// String offsets with the cursor address (the eleventh) at `cup`, the others absent.
std::vector<std::int16_t> offsetsWithCursorAddressAt(std::int16_t cup, std::size_t count = 20) {
  // `count` must be above 10, or the assignment below would write past the end of the vector.
  std::vector<std::int16_t> offsets(count, -1);
  offsets[10] = cup;
  return offsets;
}

TEST(CursorAddressingIn, ReadsBothFormatsAndEveryWayOfLackingIt) {
  // The NUL is appended separately because building a string from the literal alone would stop
  // before its terminator.
  const std::string cupTable = std::string("\x1b[%i%p1%d;%p2%dH") + '\0';
  struct Case {
    const char* name;
    Description description;
    CursorAddressing expected;
  };
  // Fields a case leaves out keep the defaults of Description. A well-formed description without
  // the string is kAbsent, while one that contradicts itself or has a foreign magic is kUnknown.
  // Ten offsets reach index 9 only, so the cursor address at index 10 is absent, whereas offset 50
  // in a one-byte table is an error.
  const Case cases[] = {
      {"16-bit numbers",
       {.stringOffsets = offsetsWithCursorAddressAt(0), .table = cupTable},
       CursorAddressing::kPresent},
      {"32-bit numbers",
       {.magic = 01036,
        .numberSize = 4,
        .stringOffsets = offsetsWithCursorAddressAt(0),
        .table = cupTable},
       CursorAddressing::kPresent},
      {"names and booleans of odd length, padded",
       {.names = "odd",
        .booleans = 4,
        .stringOffsets = offsetsWithCursorAddressAt(0),
        .table = cupTable},
       CursorAddressing::kPresent},
      {"absent",
       {.stringOffsets = offsetsWithCursorAddressAt(-1), .table = "x"},
       CursorAddressing::kAbsent},
      {"cancelled",
       {.stringOffsets = offsetsWithCursorAddressAt(-2), .table = "x"},
       CursorAddressing::kAbsent},
      {"too few strings to have it",
       {.stringOffsets = std::vector<std::int16_t>(10, 0), .table = "x"},
       CursorAddressing::kAbsent},
      {"no strings at all", {}, CursorAddressing::kAbsent},
      {"an offset past the table",
       {.stringOffsets = offsetsWithCursorAddressAt(50), .table = "x"},
       CursorAddressing::kUnknown},
      {"another magic",
       {.magic = 0x1234, .stringOffsets = offsetsWithCursorAddressAt(0), .table = cupTable},
       CursorAddressing::kUnknown},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(platform::cursorAddressingIn(testCase.description.bytes()), testCase.expected);
  }
  const std::string whole =
      Description{.stringOffsets = offsetsWithCursorAddressAt(0), .table = cupTable}.bytes();
  // The cuts leave no header, part of the 12-byte header, and a string table one byte shorter than
  // the header announces.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{5}, whole.size() - 1}) {
    SCOPED_TRACE("cut short to " + std::to_string(cut) + " bytes");
    EXPECT_EQ(platform::cursorAddressingIn(whole.substr(0, cut)), CursorAddressing::kUnknown);
  }
}

// Debian always ships these two (ncurses-base).
TEST(CursorAddressingOf, TheSystemsXtermHasItAndItsDumbTerminalNot) {
  const std::vector<std::string> system = {"/lib/terminfo", "/usr/share/terminfo"};
  EXPECT_EQ(platform::cursorAddressingOf("xterm", system), CursorAddressing::kPresent);
  EXPECT_EQ(platform::cursorAddressingOf("dumb", system), CursorAddressing::kAbsent);
  EXPECT_EQ(platform::cursorAddressingOf("no-such-terminal-anywhere", system),
            CursorAddressing::kUnknown);
}

// Gives each test a temporary folder of its own to fill with descriptions, removed again with its
// contents.
class DescriptionFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X's in place with the name it chose.
    char name[] = "/tmp/numerandia-terminfo-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void write(const std::string& subfolder, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(folder_ / subfolder);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a lookup reads it.
    std::ofstream(folder_ / subfolder / name, std::ios::binary) << bytes;
  }
  std::string folder() const { return folder_.string(); }

  std::filesystem::path folder_;
};

// A plain cursor-home string without parameters is enough here: the expected answer depends on the
// string being there, not on what it says.
const std::string kWithCursorAddress =
    Description{.stringOffsets = offsetsWithCursorAddressAt(0), .table = "\x1b[H"}.bytes();
const std::string kWithout =
    Description{.stringOffsets = offsetsWithCursorAddressAt(-1), .table = "x"}.bytes();

TEST_F(DescriptionFolder, TheFirstFolderThatHoldsTheTypeAnswersUnderItsLetterOrItsCode) {
  write("p", "printer", kWithout);
  write("67", "glass", kWithout);  // 'g' as a hexadecimal code, as some systems keep them
  write("s", "screenish", kWithCursorAddress);
  const std::string later = folder() + "/later";
  write("later/s", "screenish", kWithout);
  // The first folder does not exist and must be passed over. "screenish" is in both others with
  // opposite contents, so kPresent shows that the earlier one won.
  const std::vector<std::string> folders = {folder() + "/none", folder(), later};
  EXPECT_EQ(platform::cursorAddressingOf("printer", folders), CursorAddressing::kAbsent);
  EXPECT_EQ(platform::cursorAddressingOf("glass", folders), CursorAddressing::kAbsent);
  EXPECT_EQ(platform::cursorAddressingOf("screenish", folders), CursorAddressing::kPresent);
}

TEST_F(DescriptionFolder, ANameThatIsNoPlainTerminalNameIsNotLookedUp) {
  write("p", "printer", kWithout);
  // Slashes, a leading dot, an empty name and a control character each give kUnknown, which is
  // also the answer for a type that is not found.
  for (const std::string name : {"p/../p/printer", "../printer", ".printer", "", "prin\x1bter"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::cursorAddressingOf(name, {folder()}), CursorAddressing::kUnknown);
  }
}

TEST_F(DescriptionFolder, AFolderEntryThatIsNoFileIsPassedOver) {
  std::filesystem::create_directories(folder_ / "f" / "fifo");  // a folder by that name
  std::filesystem::create_directories(folder_ / "p");
  // Opening a FIFO for reading blocks until a writer comes, so a lookup that skipped the file type
  // check would hang this test.
  ASSERT_EQ(::mkfifo((folder_ / "p" / "pipe").c_str(), 0600), 0);  // a read would wait on it
  EXPECT_EQ(platform::cursorAddressingOf("fifo", {folder()}), CursorAddressing::kUnknown);
  EXPECT_EQ(platform::cursorAddressingOf("pipe", {folder()}), CursorAddressing::kUnknown);
}

using Environment = std::map<std::string, std::string>;

// The lookup keeps a reference, so the environment must outlive it. A temporary passed in lasts
// until the end of the full expression, which covers the calls below.
platform::EnvironmentLookup lookupIn(const Environment& environment) {
  return [&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    // Like getenv, this tells an unset variable (null) from one set to an empty string.
    return found == environment.end() ? nullptr : found->second.c_str();
  };
}

TEST(DescriptionFolders, OwnFolderHomeThenTheListWithTheSystemsInItsEmptyEntries) {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  // Takes `first` by value and appends to that copy, so calls can be nested to join three lists.
  auto with = [](std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
  };
  EXPECT_EQ(platform::descriptionFolders(lookupIn({})), system);
  EXPECT_EQ(platform::descriptionFolders(lookupIn({{"TERMINFO", "/own"}, {"HOME", "/home/p"}})),
            with({"/own", "/home/p/.terminfo"}, system));
  // A list without empty entries replaces the system's folders instead of adding to them.
  EXPECT_EQ(platform::descriptionFolders(lookupIn({{"TERMINFO_DIRS", "/a:/b"}})),
            (std::vector<std::string>{"/a", "/b"}));
  // The empty entry between the two colons expands in place: /a, the three system folders, then
  // /b.
  EXPECT_EQ(platform::descriptionFolders(lookupIn({{"TERMINFO_DIRS", "/a::/b"}})),
            with(with({"/a"}, system), {"/b"}));
}

TEST_F(DescriptionFolder, TheRefusalNamesWhatTermSaysOrThatItSaysNothing) {
  write("p", "printer", kWithout);
  write("s", "screenish", kWithCursorAddress);
  struct Case {
    const char* name;
    Environment environment;
    std::optional<std::string> refusal;
  };
  const std::string start =
      "Numerandia va avviato in un terminale che sappia spostare il cursore: ";
  // "dumb" is refused although the folder holds no description of it, while "unheard-of", equally
  // undescribed there, is let through. An unknown type is thus no reason to refuse, and "dumb" is
  // refused by its name.
  const Case cases[] = {
      {"unset", {}, start + "TERM non è impostata."},
      {"empty", {{"TERM", ""}}, start + "TERM non è impostata."},
      {"dumb",
       {{"TERM", "dumb"}, {"TERMINFO_DIRS", folder()}},
       start + "TERM=dumb non lo sa fare."},
      {"described without it",
       {{"TERM", "printer"}, {"TERMINFO", folder()}},
       start + "TERM=printer non lo sa fare."},
      {"described with it", {{"TERM", "screenish"}, {"TERMINFO_DIRS", folder()}}, std::nullopt},
      {"not described anywhere",
       {{"TERM", "unheard-of"}, {"TERMINFO_DIRS", folder()}},
       std::nullopt},
      {"the system's xterm", {{"TERM", "xterm-256color"}}, std::nullopt},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(platform::terminalTypeRefusal(lookupIn(testCase.environment)), testCase.refusal);
  }
}

}  // namespace
