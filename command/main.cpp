// dirpick: the picker as a command for shells and scripts. It opens the picker over a folder on
// the controlling terminal and prints the path of the entry chosen on standard output.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command/browse.h"
#include "command/output.h"
#include "command/request.h"
#include "command/shell.h"
#include "console/console.h"
#include "console/terminal.h"
#include "dirpick/dirpick.h"
#include "dirpick/print_path.h"
#include "dos/dos.h"

namespace {

// Writes a text to a descriptor whole.
void Say(int fd, const std::string& text) {
  dos::WriteAll(fd, text.data(), text.size());
}

// The status of a write to standard output that failed (a full disk, a closed descriptor, a
// reader gone): the reason on standard error and 2, so that a caller never takes the lost
// output for a cancelled pick or for success.
int WriteFailed() {
  Say(STDERR_FILENO,
      "dirpick: cannot write to standard output: " + std::string(std::strerror(errno)) + "\n");
  return 2;
}

// Writes a text to standard output; 0 when all of it went, else WriteFailed's status.
int Print(const std::string& text) {
  return dos::WriteAll(STDOUT_FILENO, text.data(), text.size()) ? 0 : WriteFailed();
}

}  // namespace

int main(int argc, char** argv) {
  command::Request request;
  std::string error;
  if (!command::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), request, error)) {
    Say(STDERR_FILENO, error);
    return 2;
  }
  switch (request.action) {
    case command::Request::Action::kHelp:
      return Print(command::HelpText());
    case command::Request::Action::kVersion:
      return Print(command::VersionText());
    case command::Request::Action::kShell:
      return Print(command::ShellSnippet(request.shell));
    case command::Request::Action::kPick:
      break;
  }
  command::PlaceOnFile(request);
  // The chooser file is emptied before anything else can end the command, so that every way out
  // but a choice (Esc, Ctrl-C, a signal, an error) leaves it empty, which its reader takes for a
  // cancel; a file that cannot be written is said at once, before the user picks in vain.
  if (!request.chooser_file.empty() && !command::ReplaceFile(request.chooser_file, "", error)) {
    Say(STDERR_FILENO, error + "\n");
    return 2;
  }
  if (!command::CheckFolder(request, error)) {
    Say(STDERR_FILENO, error + "\n");
    return 2;
  }
  if (command::NothingToChoose(request, error)) {
    Say(STDERR_FILENO, error + "\n");
    return 1;
  }
  console::TerminalSetup setup;
  setup.alternate_screen = true;
  setup.centered = true;
  setup.mouse = request.mouse;
  setup.break_as_key = true;          // a shell's key binding keeps its line on Ctrl-C
  setup.too_small_esc_exit_code = 1;  // Esc cancels, as in the picker
  setup.refuse_dumb_terminal = true;
  setup.note_fallback = true;
  setup.message_prefix = "dirpick: ";
  setup.keep_cursor_visibility = true;
  // The text screen takes the terminal's size and follows it, unless --screen fixes one.
  setup.follow_terminal = request.screen_columns == 0;
  // The exact colours where the terminal shows 24-bit colour; NO_COLOR still draws without.
  setup.exact_colors = command::WantsExactColors(request.palette, std::getenv("COLORTERM"));
  if (!console::StartTerminalConsole(setup)) return 2;  // it has said why on standard error
  console::SetBreakExitCode(130);
  if (request.screen_columns != 0) {
    console::SetTextMode(request.screen_columns, request.screen_rows);
  }
  // A window given for a screen that fills the terminal is checked against the terminal's size.
  if (!command::CheckWindow(request, console::ScreenColumns(), console::ScreenRows(), error)) {
    console::HandBackTerminal();
    Say(STDERR_FILENO, error);
    return 2;
  }
  dirpick::InitDirpick();
  const command::Outcome outcome = command::Browse(request);
  // The terminal is the user's again before anything is printed.
  console::HandBackTerminal();
  if (!outcome.message.empty()) Say(STDERR_FILENO, outcome.message + "\n");
  if (outcome.exit_code != 0) return outcome.exit_code;
  if (!request.chooser_file.empty()) {
    const std::string text = command::ChosenText(outcome.chosen, request.format, false);
    if (command::ReplaceFile(request.chooser_file, text, error)) return 0;
    Say(STDERR_FILENO, error + "\n");
    return 2;
  }
  const std::string text =
      command::ChosenText(outcome.chosen, request.format, isatty(STDOUT_FILENO) != 0);
  return Print(text);
}
