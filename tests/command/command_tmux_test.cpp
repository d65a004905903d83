// The tmux key binding of `dirpick --shell tmux` in a real tmux server of the test's own with a
// client attached in a pseudo-terminal: prefix F opens the picker in a popup over a pane running
// a shell, and the path chosen is typed into that pane quoted, so that the shell finds the very
// file whatever bytes its name holds; Esc types nothing. The pane's shell is sh without a line
// editor, which takes every byte as typed (bash's line editor drops bytes that are not UTF-8 in
// a UTF-8 locale, whoever types them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_vterm.h"
#include "tests/support/session.h"
#include "tests/support/tmux_server.h"

namespace {

using namespace std::chrono_literals;
using test_support::FixtureDir;
using test_support::kLimit;
namespace xterm = test_support::xterm;

// A tmux server configured with the line dirpick prints, with one session whose pane runs sh in
// the fixture folder, and a client attached to it in term_. Everything is a child of the test,
// ended with it.
class TmuxBinding : public test_support::SessionTest {
 protected:
  // Starts the server, the session and the client over a folder holding the entries.
  void StartTmux(const std::vector<test_support::HostEntry>& entries) {
    if (access(test_support::kTmuxPath, X_OK) != 0)
      GTEST_SKIP() << "tmux is not installed (tools/ensure-deps.sh)";
    for (const test_support::HostEntry& entry : entries)
      ASSERT_TRUE(dir_.Add(entry));
    const std::string bin = DIRPICK_COMMAND_PATH;
    const std::vector<std::string> env = test_support::BaseEnvironment(
        "xterm-256color",
        {"LANG=C.UTF-8", "PATH=" + bin.substr(0, bin.rfind('/')) + ":/usr/bin:/bin",
         "HOME=" + home_.Path(), "ESCDELAY=25"});
    test_support::LaunchOptions snippet;
    snippet.argv = {bin, "--shell", "tmux"};
    snippet.env = env;
    const test_support::DetachedRun printed = test_support::RunWithoutTerminal(snippet, kLimit);
    ASSERT_EQ(printed.status.code, 0) << printed.err;
    const std::string config = home_.Path() + "/tmux.conf";
    std::ofstream(config) << printed.out;

    std::string error;
    ASSERT_TRUE(tmux_.Start(config, env, &error)) << error;
    tmux_.Run(
        {"new-session", "-d", "-x", "100", "-y", "30", "-c", dir_.Path(), "PS1='$ ' exec /bin/sh"});
    test_support::LaunchOptions client;
    client.argv = {test_support::kTmuxPath, "-S", tmux_.Socket(), "attach"};
    client.env = env;
    client.rows = 30;
    client.columns = 100;
    Start(client);
    ASSERT_NO_FATAL_FAILURE(WaitForPaneRow("$"));
  }
  // Waits until a row of the pane (not of the popup over it) reads exactly the text.
  void WaitForPaneRow(const std::string& text) {
    std::string pane;
    ASSERT_TRUE(tmux_.Process().WaitUntil(
        [&] {
          pane = "\n" + tmux_.Run({"capture-pane", "-p"});
          if (pane.find("\n" + text + "\n") != std::string::npos) return true;
          std::this_thread::sleep_for(20ms);
          return false;
        },
        kLimit))
        << "no row reads " << text << " in the pane\n"
        << pane << "\nthe client shows\n"
        << term_.ScreenText();
  }
  // Types the start of a command line, opens the picker with prefix F, ends the pick with a key,
  // waits for the popup to close and types the rest of the line and Enter.
  void PickIntoLine(std::string_view before, std::string_view key, std::string_view after) {
    ASSERT_TRUE(term_.Send(before));
    term_.Settle(100ms, 2s);
    ASSERT_TRUE(term_.Send("\x02"));
    term_.Settle(100ms, 2s);
    ASSERT_TRUE(term_.Send("F"));
    ASSERT_NO_FATAL_FAILURE(WaitForPicker());
    ASSERT_TRUE(term_.Send(key));
    ASSERT_TRUE(term_.WaitUntil(
        [&] { return term_.ScreenText().find(test_support::kBarGlyph) == std::string::npos; },
        kLimit))
        << term_.ScreenText();
    term_.Settle(100ms, 2s);
    ASSERT_TRUE(term_.Send(std::string(after) + "\r"));
  }

  FixtureDir dir_;
  FixtureDir home_;  // the configuration and the home
  test_support::TmuxServer tmux_;
};

// A name that a shell would take apart unless it is quoted, and its row's name.
struct HostileName {
  const char* label;
  std::string name;
};

void PrintTo(const HostileName& c, std::ostream* out) {
  *out << c.label;
}

class TmuxNames : public TmuxBinding, public testing::WithParamInterface<HostileName> {};

// Enter in the popup types the path into the pane quoted: the shell finds exactly that file.
TEST_P(TmuxNames, EnterTypesTheQuotedPathIntoThePane) {
  ASSERT_NO_FATAL_FAILURE(StartTmux({{GetParam().name}}));
  ASSERT_NO_FATAL_FAILURE(PickIntoLine("test -e ", xterm::kEnter, " && echo FOUND | tr A-Z a-z"));
  ASSERT_NO_FATAL_FAILURE(WaitForPaneRow("found"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, TmuxNames,
    testing::Values(HostileName{"Blank", "my file.txt"}, HostileName{"Quote", "it's"},
                    HostileName{"Newline", "two\nlines"}, HostileName{"Backslash", "back\\slash"},
                    HostileName{"Dollar", "$(echo x)"}, HostileName{"Dash", "-n"},
                    HostileName{"NonUtf8", "caf\xe9"}),
    [](const testing::TestParamInfo<HostileName>& info) { return info.param.label; });

// Marked entries are typed each quoted, separated by a blank.
TEST_F(TmuxBinding, EnterTypesEveryMarkedPath) {
  ASSERT_NO_FATAL_FAILURE(StartTmux({{"a b"}, {"it's"}}));
  ASSERT_NO_FATAL_FAILURE(PickIntoLine(
      "printf '[%s]\\n' ",
      std::string(xterm::kInsert) + std::string(xterm::kInsert) + std::string(xterm::kEnter), ""));
  ASSERT_NO_FATAL_FAILURE(WaitForPaneRow("[it's]"));
  ASSERT_NO_FATAL_FAILURE(WaitForPaneRow("[a b]"));
}

// Esc closes the popup and types nothing: the line begun is still there and takes more typing.
TEST_F(TmuxBinding, EscTypesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartTmux({{"a.txt"}}));
  ASSERT_NO_FATAL_FAILURE(PickIntoLine("echo kept", xterm::kEsc, "-line"));
  ASSERT_NO_FATAL_FAILURE(WaitForPaneRow("kept-line"));
}

}  // namespace
