// How dirpick hands the choice over: the formats of --format (and -0) with hostile names, the
// chooser file written whole and left empty on every way out but a choice, and a FILE given in
// place of a folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/command/command_session.h"
#include "tests/support/session.h"

namespace {

using namespace command_test;

// Names that break a careless writer: a blank, a backslash, a single quote, a newline, and bytes
// that are not UTF-8. In the long-name view's order.
const std::vector<std::string> kHostile = {"a b", "back\\slash", "it's", "new\nline", "\xff\xfe"};

// The whole text of a file; empty when it cannot be read.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names in a folder, the dot files too.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

class CommandOutput : public CommandSession {
 protected:
  // Marks every hostile name (the bar starts on the first and stays on the last) and picks.
  void PickAllHostile(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<std::string> all = {"-m", "-l"};
    all.insert(all.end(), args.begin(), args.end());
    Run(all, dir);
    ASSERT_NO_FATAL_FAILURE(WaitForPicker());
    for (std::size_t i = 0; i < kHostile.size(); ++i)
      ASSERT_NO_FATAL_FAILURE(Press(xterm::kTab));
    ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  }
};

struct FormatCase {
  const char* name;
  std::vector<std::string> args;
  std::string printed;  // with @ for the fixture's absolute path
};

void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.name;
}

class Formats : public CommandOutput, public testing::WithParamInterface<FormatCase> {};

// Every format gives every name back byte for byte in its own way, in the listing's order.
TEST_P(Formats, HostileNamesComeThroughWhole) {
  std::vector<HostEntry> entries(kHostile.begin(), kHostile.end());
  FixtureDir dir(entries);
  ASSERT_EQ(dir.Path().find_first_not_of(
                "/ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
            std::string::npos)
      << "the fixture's path needs no percent-encoding";
  ASSERT_NO_FATAL_FAILURE(PickAllHostile(GetParam().args, dir.Path()));
  std::string expected = GetParam().printed;
  for (std::size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
    expected.replace(at, 1, dir.Path());
  ExpectResult(0, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Command, Formats,
    testing::Values(
        FormatCase{"Lines", {}, "a b\nback\\slash\nit's\nnew\nline\n\xff\xfe\n"},
        FormatCase{
            "LinesNamed", {"--format", "lines"}, "a b\nback\\slash\nit's\nnew\nline\n\xff\xfe\n"},
        FormatCase{"Nul",
                   {"--format=nul"},
                   std::string("a b\0back\\slash\0it's\0new\nline\0\xff\xfe\0", 32)},
        FormatCase{
            "PrintZero", {"-0"}, std::string("a b\0back\\slash\0it's\0new\nline\0\xff\xfe\0", 32)},
        FormatCase{"Shell",
                   {"--format", "shell"},
                   "'a b' 'back\\slash' 'it'\\''s' 'new\nline' '\xff\xfe'\n"},
        FormatCase{"Uri",
                   {"--format", "uri"},
                   "file://@/a%20b\nfile://@/back%5Cslash\nfile://@/it%27s\nfile://@/new%0Aline\n"
                   "file://@/%FF%FE\n"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// The shell format is what a POSIX shell's eval reads back as the exact names.
TEST_F(CommandOutput, TheShellFormatEvaluatesToTheNames) {
  std::vector<HostEntry> entries(kHostile.begin(), kHostile.end());
  FixtureDir dir(entries);
  const std::string line =
      dir.Path() + "/../" + std::filesystem::path(dir.Path()).filename().string() + ".line";
  ASSERT_NO_FATAL_FAILURE(
      PickAllHostile({"--format", "shell", "--chooser-file", line}, dir.Path()));
  ExpectResult(0, "");
  test_support::LaunchOptions sh = test_support::XtermRun(
      {"/bin/sh", "-c", "eval \"set -- $(cat)\"; printf '%s\\0' \"$@\""}, dir.Path());
  sh.stdin_file = line;
  const test_support::DetachedRun run = test_support::RunWithoutTerminal(sh, 10s);
  std::filesystem::remove(line);
  ASSERT_FALSE(run.timed_out);
  std::string expected;
  for (const std::string& name : kHostile)
    expected += name + '\0';
  EXPECT_EQ(run.out, expected) << run.err;
}

// A way out of a pick with a chooser file.
struct ChooserCase {
  const char* name;
  std::vector<std::string> args;  // besides --chooser-file
  std::string_view key;           // empty: SIGTERM
  bool existed;                   // the file was there before, mode 600, with old text in it
  int status;
  std::string written;  // with @ for the folder's absolute path
};

void PrintTo(const ChooserCase& c, std::ostream* out) {
  *out << c.name;
}

class ChooserFile : public CommandOutput, public testing::WithParamInterface<ChooserCase> {};

// The file holds the paths after a choice and is empty after anything else, replaced whole (a
// reader of the old file keeps the old text), with its permissions kept and nothing left beside
// it; standard output stays untouched.
TEST_P(ChooserFile, HoldsTheChoiceOrNothing) {
  const ChooserCase& c = GetParam();
  FixtureDir dir(std::vector<HostEntry>{{"readme.txt"}});
  FixtureDir out;
  const std::string file = out.Path() + "/chosen";
  std::ifstream old_reader;
  if (c.existed) {
    std::ofstream(file) << "old text\n";
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    old_reader.open(file);
  }
  std::vector<std::string> args = c.args;
  args.push_back("--chooser-file=" + file);
  Run(args, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  if (c.key.empty()) {
    ASSERT_TRUE(term_.Signal(SIGTERM));
    ASSERT_TRUE(term_.WaitForExit(test_support::kLimit));
    EXPECT_TRUE(term_.Exit().signal == SIGTERM) << "ends by the signal";
  } else {
    ASSERT_NO_FATAL_FAILURE(Press(c.key));
    ExpectResult(c.status, "");
  }
  std::string written = c.written;
  if (const std::size_t at = written.find('@'); at != std::string::npos) {
    written.replace(at, 1, dir.Path());
  }
  EXPECT_EQ(Contents(file), written);
  EXPECT_EQ(NamesIn(out.Path()), std::vector<std::string>{"chosen"});
  struct stat status;
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  if (c.existed) {
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::string old_text;
    std::getline(old_reader, old_text);
    EXPECT_EQ(old_text, "old text") << "replaced by a new file, never rewritten in place";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Command, ChooserFile,
    testing::Values(
        ChooserCase{"Enter", {}, xterm::kEnter, true, 0, "readme.txt\n"},
        ChooserCase{"EnterNul", {"-0"}, xterm::kEnter, true, 0, std::string("readme.txt\0", 11)},
        ChooserCase{
            "EnterNew", {"--format", "uri"}, xterm::kEnter, false, 0, "file://@/readme.txt\n"},
        ChooserCase{"Esc", {}, xterm::kEsc, true, 1, ""},
        ChooserCase{"EscNew", {}, xterm::kEsc, false, 1, ""},
        ChooserCase{"CtrlC", {}, xterm::kCtrlC, true, 130, ""},
        ChooserCase{"Signal", {}, "", true, 0, ""}),
    [](const testing::TestParamInfo<ChooserCase>& info) { return info.param.name; });

// A chooser file that cannot be written is said at once, before the picker opens.
TEST_F(CommandOutput, AChooserFileThatCannotBeWrittenIsSaidAtOnce) {
  FixtureDir dir(std::vector<HostEntry>{{"readme.txt"}});
  Run({"--chooser-file", dir.Path() + "/no-such-folder/chosen"}, dir.Path());
  ASSERT_TRUE(term_.WaitForExit(test_support::kLimit));
  EXPECT_EQ(term_.Exit().code, 2);
  EXPECT_EQ(term_.CapturedStdout(), "");
  EXPECT_EQ(term_.CapturedStderr(), "dirpick: cannot write " + dir.Path() +
                                        "/no-such-folder/chosen: No such file or directory\n");
  EXPECT_EQ(term_.Output(), "") << "the terminal was touched";
}

// Bad values of the new options are usage errors that name the value and touch no file.
TEST_F(CommandOutput, BadFormatsAndChooserFilesAreUsageErrors) {
  FixtureDir dir(std::vector<HostEntry>{{"readme.txt"}});
  struct Case {
    std::vector<std::string> args;
    const char* message;
    bool try_help;  // a second line points at --help
  };
  const Case cases[] = {
      {{"--format", "json"},
       "dirpick: --format json: the formats are lines, nul, shell and uri",
       false},
      {{"--format"}, "dirpick: --format needs a value", true},
      {{"--chooser-file="}, "dirpick: --chooser-file: the file name is empty", false},
      {{"--multiple=yes"}, "dirpick: --multiple takes no value", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> argv = {DIRPICK_COMMAND_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test_support::DetachedRun run =
        test_support::RunWithoutTerminal(test_support::XtermRun(argv, dir.Path()), 10s);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(c.message) + "\n" +
                           (c.try_help ? "Try 'dirpick --help' for more information.\n" : ""));
  }
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"readme.txt"});
}

struct StartCase {
  const char* name;
  std::string arg;      // with @ for the fixture's absolute path
  const char* printed;  // after Enter, with @ likewise
};

void PrintTo(const StartCase& c, std::ostream* out) {
  *out << c.name;
}

class StartOnFile : public CommandOutput, public testing::WithParamInterface<StartCase> {};

// A file given in place of a folder opens its folder with the bar on it, hidden or not, and the
// path printed has the form a pick in that folder always had.
TEST_P(StartOnFile, TheBarStandsOnTheFileGiven) {
  FixtureDir dir(std::vector<HostEntry>{{"a.txt"},
                                        {"b.txt"},
                                        {".hidden"},
                                        {"sub", TreeEntryKind::kDirectory},
                                        {"sub/a.txt"},
                                        {"sub/inner.txt"}});
  const auto filled = [&dir](std::string text) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
      text.replace(at, 1, dir.Path());
    return text;
  };
  Run({filled(GetParam().arg)}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, filled(GetParam().printed));
}

INSTANTIATE_TEST_SUITE_P(
    Command, StartOnFile,
    testing::Values(StartCase{"Here", "b.txt", "b.txt\n"},
                    StartCase{"InAFolder", "sub/inner.txt", "sub/inner.txt\n"},
                    StartCase{"Hidden", ".hidden", ".hidden\n"},
                    StartCase{"Absolute", "@/sub/inner.txt", "@/sub/inner.txt\n"}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

}  // namespace
