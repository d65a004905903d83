// A program run in a pseudo-terminal for GoogleTest; see session.h.
#include "tests/support/session.h"

#include <utility>

namespace test_support {

using namespace std::chrono_literals;

LaunchOptions XtermRun(std::vector<std::string> argv, const std::string& dir,
                       const std::vector<std::string>& extra_env) {
  // The caller's entries go in after these two defaults, so where a name is given twice the
  // caller's value is the later one. That order is what LastOfEachName relies on.
  std::vector<std::string> env = {"ESCDELAY=25", "LANG=C.UTF-8"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  LaunchOptions run;
  run.argv = std::move(argv);
  run.env = BaseEnvironment("xterm-256color", env);
  run.working_directory = dir;
  return run;
}

LaunchOptions LastOfEachName(LaunchOptions run) {
  std::vector<std::string> env;
  // Going backwards, the first entry met for a name is the last one given, and inserting at the
  // front restores the order. A=1, B=2, A=3 keeps A=3, puts B=2 before it and drops A=1, leaving
  // B=2, A=3.
  for (auto entry = run.env.rbegin(); entry != run.env.rend(); ++entry) {
    // The name keeps its '=', so that TERM= does not match an entry for TERMINFO=.
    const std::string name = entry->substr(0, entry->find('=') + 1);
    bool seen = false;
    for (const std::string& kept : env)
      seen = seen || kept.compare(0, name.size(), name) == 0;
    if (!seen) env.insert(env.begin(), *entry);
  }
  run.env = std::move(env);
  return run;
}

FixtureDir::FixtureDir(const std::vector<HostEntry>& entries) {
  std::string error;
  // A constructor has no result to return, so the failure is recorded as nonfatal and the test
  // body still runs.
  if (!tree_.Create("dirpick-test-", entries, &error)) ADD_FAILURE() << error;
}

bool FixtureDir::Add(const HostEntry& entry) {
  std::string error;
  if (tree_.Add(entry, &error)) return true;
  ADD_FAILURE() << error;
  return false;
}

void SessionTest::Start(const LaunchOptions& run) {
  std::string error;
  ASSERT_TRUE(term_.Start(run, &error)) << error;
}

void SessionTest::WaitForText(std::string_view text, Millis limit) {
  ASSERT_TRUE(term_.WaitForText(text, limit))
      << "no " << testing::PrintToString(std::string(text)) << " on the screen\n"
      << term_.ScreenText();
}

void SessionTest::WaitForPicker(Millis limit) {
  ASSERT_TRUE(term_.WaitForText(kBarGlyph, limit)) << term_.ScreenText();
  term_.Settle(50ms, 2s);
}

void SessionTest::WaitForPrompt(Millis limit) {
  ASSERT_TRUE(term_.WaitUntil(
      [&] {
        // Both conditions look at one copy of the screen, so they cannot be met by two different
        // moments of it.
        const std::string screen = term_.ScreenText();
        return screen.find(kBarGlyph) == std::string::npos &&
               screen.find(kDriverPrompt) != std::string::npos;
      },
      limit))
      << term_.ScreenText();
  term_.Settle(30ms, 2s);
}

void SessionTest::ExpectHandedBack(ScreenUse use, Millis limit) {
  // The modes and the output are final only once the program has ended, so a timeout stops here.
  // The checks below are nonfatal, so one run reports every fault they find.
  ASSERT_TRUE(term_.WaitForExit(limit)) << term_.ScreenText();
  EXPECT_TRUE(SameTermios(term_.TermiosBefore(), term_.TermiosNow()))
      << "before: " << DescribeTermios(term_.TermiosBefore())
      << "\nafter:  " << DescribeTermios(term_.TermiosNow());
  EXPECT_TRUE(term_.CursorVisible()) << "the cursor is left hidden";
  if (use == ScreenUse::kNormalOnly) {
    EXPECT_FALSE(term_.AltScreenUsed()) << "switched to the alternate screen";
  } else {
    EXPECT_TRUE(term_.AltScreenUsed()) << "never switched to the alternate screen";
    EXPECT_FALSE(term_.AltScreenActive()) << "left on the alternate screen";
  }
  // Replay everything on a fresh screen and write one more character: it must come out in
  // the terminal's default colours and plain.
  ScreenView replay(term_.Rows(), term_.Columns(), true);
  replay.Feed(term_.Output());
  // The position is read before the X is fed, since writing it moves the cursor on.
  const int row = replay.CursorRow();
  const int column = replay.CursorColumn();
  replay.Feed("X");
  const Cell after = replay.CellAt(row, column);
  EXPECT_EQ(after.text, "X");
  EXPECT_EQ(after.fg, Color::Default()) << DescribeColor(after.fg);
  EXPECT_EQ(after.bg, Color::Default()) << DescribeColor(after.bg);
  EXPECT_FALSE(after.reverse || after.blink || after.bold || after.underline);
}

}  // namespace test_support
