// The key bindings of `dirpick --shell` in real interactive bash, zsh and fish, each in its emacs
// and its vi key map: Alt-I inserts the path picked at the cursor, Alt-M every path marked, and
// Ctrl-C in the picker cancels the pick and leaves the line being typed as it was, still open for
// editing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/session.h"

namespace {

using namespace std::chrono_literals;
using test_support::FixtureDir;
using test_support::HostEntry;
namespace xterm = test_support::xterm;

// A shell, its key map and how to set it up: started without the user's start-up files (fish
// with an empty configuration folder: its vi key map needs the system's), with the prompt "$ ",
// and then the lines typed that bind the key.
struct ShellCase {
  const char* name;
  std::vector<std::string> argv;
  std::vector<std::string> setup;  // lines typed at its prompt before the test
};

void PrintTo(const ShellCase& c, std::ostream* out) {
  *out << c.name;
}

const ShellCase kShells[] = {
    {"BashEmacs",
     {"/bin/bash", "--norc", "--noprofile", "-i"},
     {"eval \"$(dirpick --shell bash)\""}},
    {"BashVi",
     {"/bin/bash", "--norc", "--noprofile", "-i"},
     {"eval \"$(dirpick --shell bash)\"", "set -o vi"}},
    {"ZshEmacs", {"/bin/zsh", "-f", "-i"}, {"PS1='$ '", "eval \"$(dirpick --shell zsh)\""}},
    {"ZshVi",
     {"/bin/zsh", "-f", "-i"},
     {"PS1='$ '", "eval \"$(dirpick --shell zsh)\"", "bindkey -v"}},
    {"FishEmacs",
     {"/usr/bin/fish", "-i"},
     {"function fish_prompt; printf '$ '; end", "dirpick --shell fish | source"}},
    {"FishVi",
     {"/usr/bin/fish", "-i"},
     {"function fish_prompt; printf '$ '; end", "function fish_mode_prompt; end",
      "fish_vi_key_bindings", "dirpick --shell fish | source"}},
};

class ShellBindings : public test_support::SessionTest,
                      public testing::WithParamInterface<ShellCase> {
 protected:
  // Starts the shell in the fixture folder with dirpick on its PATH, and types its setup.
  void StartShell() {
    const std::string bin = DIRPICK_COMMAND_PATH;
    const std::string bin_dir = bin.substr(0, bin.rfind('/'));
    test_support::LaunchOptions run =
        test_support::XtermRun(GetParam().argv, dir_.Path(),
                               {"PS1=$ ", "PATH=" + bin_dir + ":/usr/bin:/bin",
                                "HISTFILE=/dev/null", "XDG_CONFIG_HOME=" + home_.Path(),
                                "XDG_DATA_HOME=" + home_.Path(), "HOME=" + home_.Path()});
    Start(test_support::LastOfEachName(run));
    term_.Settle(200ms, 5s);
    for (const std::string& line : GetParam().setup) {
      ASSERT_TRUE(term_.Send(line + "\r"));
      term_.Settle(150ms, 5s);
    }
    ASSERT_TRUE(term_.Send("clear\r"));
    ASSERT_NO_FATAL_FAILURE(WaitForText("$"));
    term_.Settle(150ms, 5s);
  }
  // Waits until a row of the screen reads exactly the text.
  void WaitForRow(const std::string& text) {
    ASSERT_TRUE(term_.WaitUntil(
        [&] {
          for (int row = 0; row < term_.Rows(); ++row) {
            if (term_.RowText(row) == text) return true;
          }
          return false;
        },
        test_support::kLimit))
        << "no row reads " << text << "\n"
        << term_.ScreenText();
  }
  // In the shell, types the start of a line, opens the picker with Alt-I (or the binding given),
  // ends the pick with a key, types the rest of the line and Enter, and waits for the row the
  // command line prints; then ends the shell.
  void PickWhileTyping(std::string_view before, std::string_view key, std::string_view after,
                       const std::string& printed, std::string_view binding = "\x1bi") {
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ASSERT_TRUE(term_.Send(before));
    term_.Settle(100ms, 2s);
    ASSERT_TRUE(term_.Send(binding));
    ASSERT_NO_FATAL_FAILURE(WaitForPicker());
    ASSERT_TRUE(term_.Send(key));
    ASSERT_TRUE(term_.WaitUntil([&] { return !term_.AltScreenActive(); }, test_support::kLimit));
    term_.Settle(150ms, 2s);
    ASSERT_TRUE(term_.Send(std::string(after) + "\r"));
    ASSERT_NO_FATAL_FAILURE(WaitForRow(printed));
    ASSERT_TRUE(term_.Send("exit\r"));
    ASSERT_TRUE(term_.WaitForExit(test_support::kLimit)) << term_.ScreenText();
  }

  FixtureDir dir_{std::vector<HostEntry>{{"my file.txt"}}};
  FixtureDir home_;  // the shells' home and configuration, empty
};

// Alt-I opens the picker; Enter inserts the path, quoted, at the cursor, in insert mode still.
TEST_P(ShellBindings, AltIInsertsThePathAtTheCursor) {
  ASSERT_NO_FATAL_FAILURE(PickWhileTyping("echo @", xterm::kEnter, "@", "@my file.txt@"));
}

// Ctrl-C cancels the pick; the line typed before Alt-I is still there and takes more typing.
TEST_P(ShellBindings, CtrlCInThePickerKeepsTheLine) {
  ASSERT_NO_FATAL_FAILURE(PickWhileTyping("echo kept", xterm::kCtrlC, "-line", "kept-line"));
}

// Alt-M opens the picker with marks; Enter inserts every marked path, each quoted for the shell,
// a newline in a name included, separated by a blank.
TEST_P(ShellBindings, AltMInsertsEveryMarkedPath) {
  ASSERT_TRUE(dir_.Add({"two\nlines"}));
  ASSERT_NO_FATAL_FAILURE(PickWhileTyping(
      "printf '[%s]\\n' ",
      std::string(xterm::kInsert) + std::string(xterm::kInsert) + std::string(xterm::kEnter), "",
      "lines]", "\x1bm"));
  ASSERT_NO_FATAL_FAILURE(WaitForRow("[my file.txt]"));
  ASSERT_NO_FATAL_FAILURE(WaitForRow("[two"));
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellBindings, testing::ValuesIn(kShells),
                         [](const testing::TestParamInfo<ShellCase>& info) {
                           return info.param.name;
                         });

}  // namespace
