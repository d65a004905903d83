// The dirpick command's own parts without a terminal: the command line as the parser reads it,
// the status line and the title as the screen shows them, and a walk through folders with the
// window's options, all on the scripted console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "command/browse.h"
#include "command/panels.h"
#include "command/request.h"
#include "console/console.h"
#include "console/scripted.h"
#include "dirpick/dirpick.h"
#include "dos/dos.h"
#include "tests/support/temp_tree.h"

namespace {

using test_support::HostEntry;
using test_support::TreeEntryKind;

// ---- The command line --------------------------------------------------------------------------

// A request as one line: the action, then each field that differs from a plain pick of ".".
std::string Describe(const command::Request& r) {
  static constexpr const char* kActions[] = {"pick", "help", "version", "shell"};
  std::string text = kActions[static_cast<int>(r.action)];
  if (r.directory != ".") text += " dir=" + r.directory;
  if (r.choose_directory) text += " -d";
  if (r.all) text += " -a";
  if (r.absolute) text += " --absolute";
  if (r.format == command::Request::Format::kNul) text += " -0";
  if (r.mouse) text += " --mouse";
  if (r.mask != "*.*") text += " mask=" + r.mask;
  const dirpick::PickerOptions& w = r.window;
  text += " window=" + std::to_string(w.Row) + "," + std::to_string(w.Col) + "," +
          std::to_string(w.Rows) + "," + std::to_string(w.Columns);
  char colors[16];
  std::snprintf(colors, sizeof colors, "%02X,%02X", w.BarAttr, w.NormalAttr);
  text += std::string(" colors=") + colors + " frame=" + command::kFrameNames[w.FrameStyle];
  if (r.title_given) text += " title=" + r.title;
  if (!r.shell.empty()) text += " shell=" + r.shell;
  return text;
}

struct ParseCase {
  std::vector<std::string> args;
  std::string expected;  // Describe of the request, or the error lines
};

void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << testing::PrintToString(c.args);
}

class ParseCommandLine : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLine, ReadsEveryOptionAndNamesEveryBadValue) {
  const ParseCase& c = GetParam();
  command::Request request;
  std::string error;
  const bool parsed = command::ParseCommandLine(c.args, request, error);
  EXPECT_EQ(parsed ? Describe(request) : error, c.expected);
  // A request that fails leaves nothing half-parsed behind for the command to use: the error
  // names the problem in one line (a second points at --help for a usage error).
  if (!parsed) {
    EXPECT_EQ(error.rfind("dirpick: ", 0), 0u);
  }
}

constexpr const char* kDefaults = " window=1,1,24,5 colors=70,1F frame=double";
const std::string kTryHelp = "Try 'dirpick --help' for more information.\n";

INSTANTIATE_TEST_SUITE_P(
    Options, ParseCommandLine,
    testing::Values(
        ParseCase{{}, std::string("pick") + kDefaults},
        ParseCase{{"src"}, std::string("pick dir=src") + kDefaults},
        ParseCase{{"-d"}, std::string("pick -d") + kDefaults},
        ParseCase{{"--directory"}, std::string("pick -d") + kDefaults},
        ParseCase{{"-a"}, std::string("pick -a") + kDefaults},
        ParseCase{{"--all"}, std::string("pick -a") + kDefaults},
        ParseCase{{"--absolute"}, std::string("pick --absolute") + kDefaults},
        ParseCase{{"-0"}, std::string("pick -0") + kDefaults},
        ParseCase{{"--print0"}, std::string("pick -0") + kDefaults},
        ParseCase{{"--mouse"}, std::string("pick --mouse") + kDefaults},
        ParseCase{{"-da0", "x"}, std::string("pick dir=x -d -a -0") + kDefaults},
        ParseCase{{"--mask", "*.TXT"}, std::string("pick mask=*.TXT") + kDefaults},
        ParseCase{{"--mask=report??.*"}, std::string("pick mask=report??.*") + kDefaults},
        ParseCase{{"--screen", "80x25", "--window", "5,15,10,3"},
                  "pick window=5,15,10,3 colors=70,1F frame=double"},
        ParseCase{{"--window=22,61,3,1"}, "pick window=22,61,3,1 colors=70,1F frame=double"},
        ParseCase{{"--screen", "80x25", "--window", "24,1,1,1", "--frame", "none"},
                  "pick window=24,1,1,1 colors=70,1F frame=none"},
        ParseCase{{"--colors", "1f,70"}, "pick window=1,1,24,5 colors=1F,70 frame=double"},
        ParseCase{{"--colors=0,ff"}, "pick window=1,1,24,5 colors=00,FF frame=double"},
        ParseCase{{"--frame", "single"}, "pick window=1,1,24,5 colors=70,1F frame=single"},
        ParseCase{{"--frame=ascii"}, "pick window=1,1,24,5 colors=70,1F frame=ascii"},
        ParseCase{{"--title", "C:\\MINE"}, std::string("pick") + kDefaults + " title=C:\\MINE"},
        ParseCase{{"--title="}, std::string("pick") + kDefaults + " title="},
        ParseCase{{"--title", std::string(255, 't')},
                  std::string("pick") + kDefaults + " title=" + std::string(255, 't')},
        ParseCase{{"--shell", "bash"}, std::string("shell") + kDefaults + " shell=bash"},
        ParseCase{{"--shell=fish", "-d"}, std::string("shell -d") + kDefaults + " shell=fish"},
        ParseCase{{"--help", "a", "b"}, std::string("help") + kDefaults},
        ParseCase{{"-h"}, std::string("help") + kDefaults},
        ParseCase{{"--help", "--version"}, std::string("help") + kDefaults},
        ParseCase{{"--version", "--help"}, std::string("help") + kDefaults},
        ParseCase{{"--version"}, std::string("version") + kDefaults},
        ParseCase{{"--", "-d"}, std::string("pick dir=-d") + kDefaults},
        ParseCase{{"-"}, std::string("pick dir=-") + kDefaults}));

INSTANTIATE_TEST_SUITE_P(
    BadValues, ParseCommandLine,
    testing::Values(
        ParseCase{{"--nope"}, "dirpick: unknown option --nope\n" + kTryHelp},
        ParseCase{{"--nope=1"}, "dirpick: unknown option '--nope=1'\n" + kTryHelp},
        ParseCase{{"-dx"}, "dirpick: unknown option -x\n" + kTryHelp},
        ParseCase{{"--all=yes"}, "dirpick: --all takes no value\n" + kTryHelp},
        ParseCase{{"--window"}, "dirpick: --window needs a value\n" + kTryHelp},
        ParseCase{{"a", "b"}, "dirpick: one folder at most, not 2: a b\n" + kTryHelp},
        ParseCase{{""}, "dirpick: the folder name is empty\n" + kTryHelp},
        ParseCase{{"--shell=fish", "a", "b"}, "dirpick: --shell takes no folder: a b\n" + kTryHelp},
        ParseCase{{"--version", "."}, "dirpick: --version takes no folder: .\n" + kTryHelp},
        ParseCase{{"--mask", ""},
                  "dirpick: --mask '': not a DOS wildcard mask (a NAME.EXT with * and ?, such as "
                  "*.TXT)\n"},
        ParseCase{{"--mask", "a.b.c"},
                  "dirpick: --mask a.b.c: not a DOS wildcard mask (a NAME.EXT with * and ?, such "
                  "as *.TXT)\n"},
        ParseCase{{"--screen", "80x25", "--window", "1,1,24"},
                  "dirpick: --window 1,1,24: give ROW,COL,ROWS,COLUMNS as four whole numbers, "
                  "such as 1,1,24,5\n"},
        ParseCase{{"--screen", "80x25", "--window", "1,1,24,-5"},
                  "dirpick: --window 1,1,24,-5: give ROW,COL,ROWS,COLUMNS as four whole "
                  "numbers, such as 1,1,24,5\n"},
        ParseCase{{"--screen", "80x25", "--window", "0,1,24,5"},
                  "dirpick: --window 0,1,24,5: ROW must be 1 to 22\n"},
        ParseCase{{"--screen", "80x25", "--window", "23,1,2,1"},
                  "dirpick: --window 23,1,2,1: ROW must be 1 to 22\n"},
        // Five digits exceed the options' 16 bits: the message is about the number given.
        ParseCase{{"--screen", "80x25", "--window", "99999,1,1,1"},
                  "dirpick: --window 99999,1,1,1: ROW must be 1 to 22\n"},
        ParseCase{{"--screen", "80x25", "--window", "1,1,24,65536"},
                  "dirpick: --window 1,1,24,65536: COLUMNS must be 1 to 5 when COL is 1\n"},
        ParseCase{{"--screen", "80x25", "--window", "25,1,1,1", "--frame", "none"},
                  "dirpick: --window 25,1,1,1: ROW must be 1 to 24\n"},
        ParseCase{{"--screen", "80x25", "--window", "1,62,10,1"},
                  "dirpick: --window 1,62,10,1: COL must be 1 to 61\n"},
        ParseCase{{"--screen", "80x25", "--window", "1,1,2,5"},
                  "dirpick: --window 1,1,2,5: ROWS must be 3 to 24 when ROW is 1\n"},
        ParseCase{{"--screen", "80x25", "--window", "5,1,21,5"},
                  "dirpick: --window 5,1,21,5: ROWS must be 3 to 20 when ROW is 5\n"},
        ParseCase{{"--screen", "80x25", "--window", "1,1,24,0"},
                  "dirpick: --window 1,1,24,0: COLUMNS must be 1 to 5 when COL is 1\n"},
        ParseCase{{"--screen", "80x25", "--window", "1,46,24,3"},
                  "dirpick: --window 1,46,24,3: COLUMNS must be 1 to 2 when COL is 46\n"},
        ParseCase{{"--colors", "70"},
                  "dirpick: --colors 70: give BAR,NORMAL as two hexadecimal attributes 00 to FF, "
                  "such as 70,1F\n"},
        ParseCase{{"--colors", "100,1F"},
                  "dirpick: --colors 100,1F: give BAR,NORMAL as two hexadecimal attributes 00 to "
                  "FF, such as 70,1F\n"},
        ParseCase{{"--colors", "7G,1F"},
                  "dirpick: --colors 7G,1F: give BAR,NORMAL as two hexadecimal attributes 00 to "
                  "FF, such as 70,1F\n"},
        ParseCase{{"--frame", "Double"},
                  "dirpick: --frame Double: the frame styles are none, double, single and "
                  "ascii\n"},
        ParseCase{{"--title", std::string(256, 't')},
                  "dirpick: --title: the title may hold at most 255 bytes\n"},
        ParseCase{{"--shell", "tcsh"},
                  "dirpick: --shell tcsh: the snippets are for bash, zsh, fish and tmux\n"},
        // A value is shown quoted, so that no byte of it can act on the user's terminal.
        ParseCase{{"--mask", "\x1b[2J"},
                  "dirpick: --mask ''$'\\033''[2J': not a DOS wildcard mask (a NAME.EXT with * "
                  "and ?, such as *.TXT)\n"}));

// ---- The status line -------------------------------------------------------------------------

// A status line as it is to look: the name from the first column, the details ending one blank
// before the last.
std::string Line(const std::string& left, const std::string& right) {
  return left + std::string(console::kScreenColumns - 1 - left.size() - right.size(), ' ') + right +
         " ";
}

// A moment shown in UTC: 24 December 2026, 09:30.
constexpr std::int64_t kMoment = 1'798'104'600;

// The facts of a file of this name and size, changed at kMoment.
command::EntryFacts FileFacts(std::string name, std::uint64_t size) {
  command::EntryFacts facts;
  facts.host_name = std::move(name);
  facts.kind = "file";
  facts.has_size = true;
  facts.size = size;
  facts.has_time = true;
  facts.mtime = kMoment;
  return facts;
}

class StatusLine : public testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_tz_ = tz != nullptr ? tz : "";
    had_tz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F(StatusLine, TellsTheNameWhatItIsItsSizeAndTime) {
  command::EntryFacts folder;
  folder.host_name = "src";
  folder.kind = "folder";
  folder.has_time = true;
  folder.mtime = kMoment;
  command::EntryFacts link = FileFacts("notes", 912);
  link.kind = "link to file";
  link.target = "meeting notes.txt";
  command::EntryFacts dangling;
  dangling.host_name = "gone";
  dangling.kind = "link";
  dangling.target = "nowhere";
  dangling.problem = "No such file or directory";
  command::EntryFacts parent;
  parent.host_name = "..";
  parent.kind = "parent folder";
  struct Case {
    command::EntryFacts facts;
    std::string line;
  };
  const Case cases[] = {
      {FileFacts("readme.txt", 0), Line(" readme.txt", "file  0 bytes  2026-12-24 09:30")},
      {FileFacts("Quarterly report 2026.pdf", 482'316),
       Line(" 'Quarterly report 2026.pdf'", "file  482,316 bytes  2026-12-24 09:30")},
      {folder, Line(" src", "folder  2026-12-24 09:30")},
      {link, Line(" notes", "link to file 'meeting notes.txt'  912 bytes  2026-12-24 09:30")},
      {dangling, Line(" gone", "link nowhere: No such file or directory")},
      {parent, Line(" ..", "parent folder")},
      // A name too long for the line is cut first, so that what it is always shows.
      {FileFacts(std::string(100, 'n') + ".txt", 1'234'567'890),
       Line(" " + std::string(30, 'n') + "...", " file  1,234,567,890 bytes  2026-12-24 09:30")},
      // Control bytes are quoted as ls quotes them; a character beyond code page 437 is '?'.
      {FileFacts("a\nb", 1), Line(" 'a'$'\\n''b'", "file  1 byte  2026-12-24 09:30")},
      {FileFacts("caf\xc3\xa9-\xe2\x82\xac", 2),
       Line(" caf\x82-?", "file  2 bytes  2026-12-24 09:30")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facts.host_name);
    EXPECT_EQ(command::StatusText(c.facts), c.line);
  }
}

// On a status line narrower than the name and all its details (a small screen), the time goes
// first and then the size, so that the line still names the entry before it cuts the name.
TEST_F(StatusLine, OnANarrowLineTheTimeAndThenTheSizeGoFirst) {
  const auto line = [](const std::string& left, const std::string& right, std::size_t width) {
    return left + std::string(width - 1 - left.size() - right.size(), ' ') + right + " ";
  };
  struct Case {
    command::EntryFacts facts;
    std::size_t width;
    std::string line;
  };
  const Case cases[] = {
      {FileFacts("f151.txt", 0), 43, line(" f151.txt", "file  0 bytes  2026-12-24 09:30", 43)},
      {FileFacts("f151.txt", 0), 42, line(" f151.txt", "file  0 bytes", 42)},
      {FileFacts("f151.txt", 0), 25, line(" f151.txt", "file  0 bytes", 25)},
      {FileFacts("f151.txt", 0), 24, line(" f151.txt", "file", 24)},
      {FileFacts("Quarterly report 2026.pdf", 482'316), 31,
       line(" 'Quarterly report 20...", "file", 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + c.facts.host_name);
    EXPECT_EQ(command::StatusText(c.facts, c.width), c.line);
  }
}

TEST_F(StatusLine, LooksAtTheHostEntryBehindTheName) {
  test_support::TempTree tree;
  std::string error;
  ASSERT_TRUE(tree.Create("dirpick-status-",
                          {{"file.txt"},
                           {"sub", TreeEntryKind::kDirectory},
                           {"fifo", TreeEntryKind::kFifo},
                           {"link", TreeEntryKind::kLink, "file.txt"},
                           {"dangling", TreeEntryKind::kLink, "missing"}},
                          &error))
      << error;
  ASSERT_EQ(truncate((tree.Path() + "/file.txt").c_str(), 1'071), 0);
  const timespec when[2] = {{kMoment, 0}, {kMoment, 0}};
  for (const char* name : {"file.txt", "sub", "fifo", "link"})
    utimensat(AT_FDCWD, (tree.Path() + "/" + name).c_str(), when, AT_SYMLINK_NOFOLLOW);
  struct Case {
    const char* host_name;
    std::string line;
  };
  const Case cases[] = {
      {"file.txt", Line(" file.txt", "file  1,071 bytes  2026-12-24 09:30")},
      {"sub", Line(" sub", "folder  2026-12-24 09:30")},
      {"fifo", Line(" fifo", "FIFO  2026-12-24 09:30")},
      {"link", Line(" link", "link to file file.txt  1,071 bytes  2026-12-24 09:30")},
      {"dangling", Line(" dangling", "link missing: No such file or directory")},
      {"vanished", Line(" vanished", "No such file or directory")},
      {"..", Line(" ..", "parent folder")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_name);
    EXPECT_EQ(command::StatusText(command::LookAt(tree.Path(), c.host_name)), c.line);
  }
}

// The text is cut so that the hint ends at the right edge, each in its attribute.
TEST_F(StatusLine, IsOneRowInTheAttributeGivenWithTheHintAtItsEnd) {
  console::StartScripted();
  command::DrawStatusLine(command::kStatusRow, " readme.txt" + std::string(100, '-'), 0x4E,
                          " F1 keys ", 0x1F);
  EXPECT_EQ(console::RowText(command::kStatusRow),
            " readme.txt" + std::string(60, '-') + " F1 keys ");
  EXPECT_EQ(console::ScreenAttrs(1, command::kStatusRow, console::kScreenColumns,
                                 command::kStatusRow, {{0x4E, 's'}, {0x1F, 'h'}}),
            std::string(console::kScreenColumns - 9, 's') + std::string(9, 'h'));
  EXPECT_EQ(console::RowText(command::kStatusRow - 1), std::string(console::kScreenColumns, ' '));
  EXPECT_EQ(console::CursorAbsolute().x, 1) << "the status line moves no cursor";
}

// ---- Walks on the scripted console ------------------------------------------------------------

// Runs the walk of a command line on the scripted console from the current directory, with
// the keys given; at_keys_left is called while the walk waits with that many keys left.
command::Outcome Walk(const std::vector<std::string>& args, const std::string& keys,
                      std::function<void(std::size_t)> at_keys_left = {}) {
  console::StartScripted();
  dirpick::InitDirpick();
  command::Request request;
  std::string error;
  EXPECT_TRUE(command::ParseCommandLine(args, request, error)) << error;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '~') {  // '~' stands for Down, the one extended key the walks here use
      console::PushExtendedKey(console::kScanDown);
    } else {
      console::PushKeys(keys.substr(i, 1));
    }
  }
  if (at_keys_left) console::SetKeyWaitHook([at_keys_left] { at_keys_left(console::KeysLeft()); });
  const command::Outcome outcome = command::Browse(request);
  console::SetKeyWaitHook({});
  dos::SetKeepLastListing(false);
  return outcome;
}

// A fixture that makes a tree and walks in it.
class CommandWalk : public StatusLine {
 protected:
  void MakeTree(const std::vector<HostEntry>& entries) {
    std::string error;
    ASSERT_TRUE(tree_.Create("dpk", entries, &error)) << error;
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(tree_.Path());
  }
  void TearDown() override {
    std::error_code ignored;
    if (!old_cwd_.empty()) std::filesystem::current_path(old_cwd_, ignored);
    StatusLine::TearDown();
  }
  test_support::TempTree tree_;
  std::filesystem::path old_cwd_;
};

// The title is the folder shown as a DOS path, shortened from the left to fit the top border
// and left out when even its last name does not fit; --title replaces it, cut with "..." when
// it does not fit.
TEST_F(CommandWalk, TheTitleIsTheFolderAsADosPathThatFitsTheBorder) {
  MakeTree({{"charlie1", TreeEntryKind::kDirectory},
            {"charlie1/delta123", TreeEntryKind::kDirectory},
            {"charlie1/delta123/file.txt"}});
  std::filesystem::current_path("charlie1/delta123");
  struct Case {
    std::vector<std::string> args;
    const char* border;  // the window's top row
  };
  const Case cases[] = {
      {{"--screen", "80x25", "--window", "1,1,5,2"}, "╔═╡ C:\\...\\CHARLIE1\\DELTA123 ╞════╗"},
      // One column leaves room for 13 characters: not even C:\...\DELTA123 fits.
      {{"--screen", "80x25", "--window", "1,1,5,1"}, "╔══════════════════╗"},
      {{"--screen", "80x25", "--window", "1,1,5,1", "--title", "Pick \xc3\xa9"},
       "╔═╡ Pick é ╞═══════╗"},
      {{"--screen", "80x25", "--window", "1,1,5,1", "--title", "a title too long"},
       "╔═╡ a title to... ╞╗"},
      {{"--screen", "80x25", "--window", "1,1,5,1", "--title", "thirteen char"},
       "╔═╡ thirteen char ╞╗"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string border;
    Walk(c.args, "\x1b", [&border](std::size_t) {
      border = console::ScreenText(1, 1, console::kScreenColumns, 1);
      border.erase(border.find_last_not_of(' ') + 1);
    });
    EXPECT_EQ(border, c.border);
  }
}

// The window's options on a walk: its place, columns, colours, frame and title, the mask and
// hidden entries; then into a folder and a pick there. The status line stands right under the
// window, and the screen's last row stays empty.
TEST_F(CommandWalk, TheWindowsOptionsTheMaskAndHiddenEntries) {
  MakeTree({{"readme.txt"},
            {"notes.txt"},
            {"report.pdf"},
            {".hidden.txt"},
            {"pipe", TreeEntryKind::kFifo},
            {"sub", TreeEntryKind::kDirectory},
            {"sub/inner.txt"},
            {"sub/inner.pdf"}});
  const timespec when[2] = {{kMoment, 0}, {kMoment, 0}};
  for (const char* name : {"readme.txt", "notes.txt", ".hidden.txt", "sub", "sub/inner.txt"})
    utimensat(AT_FDCWD, name, when, 0);
  std::vector<std::string> screens;
  const command::Outcome outcome = Walk(
      {"--mask", "*.TXT", "--window", "3,10,6,2", "--colors", "4E,17", "--frame", "single",
       "--title", "Pick", "-a"},
      "~~\rI\r", [&screens](std::size_t keys_left) {
        if (keys_left != 5 && keys_left != 1) return;
        std::string screen =
            console::ScreenText(10, 3, 44, 8) + "\n" +
            console::ScreenAttrs(10, 3, 44, 8, {{0x17, 'n'}, {0x4E, 'b'}, {0x07, '.'}}) + "\n" +
            console::RowText(9);
        screen.erase(screen.find_last_not_of(' ') + 1);
        screens.push_back(screen);
        EXPECT_EQ(console::RowText(command::kStatusRow), std::string(console::kScreenColumns, ' '));
      });
  ASSERT_EQ(screens.size(), 2u);
  // Sorted: "..", the hidden file's alias, NOTES.TXT, README.TXT, SUB\; REPORT.PDF does not match
  // the mask and the FIFO is no .TXT either. The bar starts on the first entry after "..".
  EXPECT_EQ(screens[0], R"(┌─┤ Pick ├────────────────────────┐
│  ..            ►HIDDEN~1.TXT◄   │
│  NOTES.TXT      README.TXT      │
│  SUB\                           │
│                                 │
└─────────────────────────────────┘
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
nnnnnnnnnnnnnnnnnbbbbbbbbbbbbbbnnnn
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
 .hidden.txt                        file  0 bytes  2026-12-24 09:30  ^G/F1 keys)");
  // Down twice to SUB\, Enter opens it, "I" finds INNER.TXT (INNER.PDF is not listed) and
  // shows in the echo.
  EXPECT_EQ(screens[1], R"(┌─┤ Pick ├────────────────────────┐
│  ..            ►INNER.TXT◄      │
│                                 │
│                                 │
│                                 │
└─┤ I ├───────────────────────────┘
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
nnnnnnnnnnnnnnnnnbbbbbbbbbbbnnnnnnn
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
nnnbbbnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
 inner.txt                          file  0 bytes  2026-12-24 09:30  ^G/F1 keys)");
  EXPECT_EQ(outcome.exit_code, 0);
  ASSERT_EQ(outcome.chosen.size(), 1u);
  EXPECT_EQ(outcome.chosen[0].path, "sub/inner.txt");
  EXPECT_EQ(outcome.message, "");
}

}  // namespace
