// Test support for GoogleTest: a program run in a pseudo-terminal as an xterm user runs it, in a
// fixture directory, with waits for the picker and the driver's prompt, and the check that the
// terminal was handed back as it was found.
//
// Typical use:
//   class MyTest : public test_support::SessionTest {};
//   TEST_F(MyTest, PicksTheFirstName) {
//     test_support::FixtureDir dir({"readme.txt", "config.sys"});
//     Start(test_support::XtermRun({PROGRAM_PATH}, dir.Path()));
//     ASSERT_NO_FATAL_FAILURE(WaitForPicker());
//     ASSERT_TRUE(term_.Send(test_support::xterm::kEnter));
//     ASSERT_NO_FATAL_FAILURE(WaitForPrompt());
//     ... term_.RowText(1) ...
//     ASSERT_TRUE(term_.Send("x"));
//     ExpectHandedBack();
//   }
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty_vterm.h"
#include "tests/support/temp_tree.h"
#include "tests/support/xterm_keys.h"

namespace test_support {

// The usual time limit of one wait.
inline constexpr std::chrono::seconds kLimit{10};

// The bar's right pointer, drawn once a pick's first page is up.
inline constexpr std::string_view kBarGlyph = "\u25c4";
// What the driver shows below its report of a pick.
inline constexpr std::string_view kDriverPrompt = "Hit a key to continue...";

// How a program may use the terminal's alternate screen.
enum class ScreenUse {
  kNormalOnly,     // never switches to it
  kAlternateLeft,  // switches to it and is back on the normal screen at the end
};

// How to run a program in dir on an xterm: TERM=xterm-256color, the UTF-8 locale and a short
// Esc delay, plus the extra "NAME=value" entries given.
LaunchOptions XtermRun(std::vector<std::string> argv, const std::string& dir,
                       const std::vector<std::string>& extra_env = {});

// The run with one entry of each name in its environment, the last given of each: a caller adds
// "NAME=value" entries after XtermRun's own to have them win, where a program would take the
// first of two with one name.
LaunchOptions LastOfEachName(LaunchOptions run);

// A temporary directory made from a table of host entries for one test; a failure to make it
// or an entry fails the test. Removed with everything in it when it goes.
class FixtureDir {
 public:
  explicit FixtureDir(const std::vector<HostEntry>& entries = {});
  FixtureDir(const FixtureDir&) = delete;
  FixtureDir& operator=(const FixtureDir&) = delete;

  // Creates one more entry; false (with the reason in the test's log) when the host refuses it.
  bool Add(const HostEntry& entry);
  const std::string& Path() const { return tree_.Path(); }

 private:
  TempTree tree_;
};

// A test that runs a program in a pseudo-terminal, term_. Each step fails the test with the
// screen at that moment when it does not happen within its limit; call it under
// ASSERT_NO_FATAL_FAILURE to stop there.
class SessionTest : public testing::Test {
 protected:
  // Starts the program.
  void Start(const LaunchOptions& run);
  // Waits until text is shown anywhere on the screen.
  void WaitForText(std::string_view text, Millis limit = kLimit);
  // Waits for a pick's first page (the bar is drawn), then for the output to rest.
  void WaitForPicker(Millis limit = kLimit);
  // Waits for the driver's report of a pick: no bar in view and the prompt shown, then for the
  // output to rest. (An earlier report can still be in view around a smaller picker window
  // until the pick ends.)
  void WaitForPrompt(Millis limit = kLimit);
  // Waits for the program to end and checks it handed the terminal back: the modes exactly as
  // before, the cursor shown, the screen use expected, and default colours for whatever is
  // written next.
  void ExpectHandedBack(ScreenUse use = ScreenUse::kNormalOnly, Millis limit = kLimit);

  PtySession term_;
};

}  // namespace test_support
