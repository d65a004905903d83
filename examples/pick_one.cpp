// pick-one: opens the picker once over the current directory, then prints the name picked and
// the first line of the host file behind it.
//
// Usage: pick-one [--keys KEYS] [MASK]
//
// By default it runs on the real terminal. With --keys it runs on the scripted console
// instead: KEYS are typed into the picker followed by Enter, and the picker window is printed
// as text, the way a program's own tests drive the picker without a terminal.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "console/scripted.h"
#include "console/terminal.h"
#include "dirpick/dirpick.h"
#include "dirpick/print_path.h"
#include "dos/dos.h"
#include "dos/short_string.h"

namespace {

// Where the picker window sits: three columns of names from column 15, rows 5-14.
constexpr int kColumns = 3;
constexpr int kLeft = 15;
constexpr int kTop = 5;
constexpr int kRight = kLeft + dirpick::WindowWidth(kColumns) - 1;  // 64
constexpr int kBottom = 14;

// What the command line asked for.
struct Request {
  bool scripted = false;     // --keys given: run on the scripted console
  std::string keys;          // typed into the picker before Enter
  const char* mask = "*.*";  // the DOS mask of the names listed
};

// Reads the command line; false (after a usage line) when it makes no sense.
bool ParseArguments(int argc, char** argv, Request& request) {
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--keys") == 0) {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "usage: %s [--keys KEYS] [MASK]\n", argv[0]);
      return false;
    }
    request.scripted = true;
    request.keys = argv[i + 1];
    i += 2;
  }
  if (i < argc) request.mask = argv[i++];
  if (i < argc) {
    std::fprintf(stderr, "usage: %s [--keys KEYS] [MASK]\n", argv[0]);
    return false;
  }
  return true;
}

// Prints the picked name, the host path it stands for and that file's first line; false when
// the file cannot be opened.
bool ShowPickedFile(const dos::ShortString<12>& name) {
  // A picked name is a DOS 8.3 name (possibly an alias such as LONGFI~1.TXT); the run time
  // maps it back to the host file it was made from.
  const std::string path = dos::HostPathForDosPath(name.Str().c_str());
  std::printf("picked %s\nhost file ", name.Str().c_str());
  // A host name may hold any byte but '/' and NUL: on a terminal it is shown quoted as `ls`
  // shows it, so that a name cannot send control sequences there; into a pipe it goes as it is.
  std::fflush(stdout);
  dirpick::PrintHostPath(STDOUT_FILENO, path, '\n');
  std::ifstream file(path, std::ios::binary);
  if (path.empty() || !file) {
    std::fprintf(stderr, "cannot open the host file of %s\n", name.Str().c_str());
    return false;
  }
  std::string first_line;
  std::getline(file, first_line);
  std::printf("first line: %s\n", first_line.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  if (!ParseArguments(argc, argv, request)) return 2;

  // Choose the device the console is shown on; the picker itself never knows which.
  std::string window_text;
  if (request.scripted) {
    console::StartScripted();
    console::PushKeys(request.keys);
    console::PushKeys("\r");
    // Just before the last key (Enter) is read, keep the window as it is on the screen.
    console::SetKeyWaitHook([&window_text] {
      if (console::KeysLeft() == 1) window_text = console::ScreenText(kLeft, kTop, kRight, kBottom);
    });
  } else if (!console::StartTerminalConsole()) {
    return 1;  // no terminal: it has said so on standard error
  }

  dirpick::InitDirpick();
  // Row, Col, Rows, Columns, BarAttr, NormalAttr, FrameStyle: the default colours in a
  // single-lined frame.
  const dirpick::PickerOptions defaults;
  dirpick::SetPickerOptions(kTop, kLeft, kBottom - kTop + 1, kColumns, defaults.BarAttr,
                            defaults.NormalAttr, dirpick::FrameSingle);
  dos::ShortString<12> name;
  const std::int16_t result = dirpick::PickFile(name, "Pick one", request.mask, 0);

  // Give the terminal back before writing to standard output (the scripted console has
  // nothing to give back).
  if (!request.scripted) console::HandBackTerminal();
  if (!window_text.empty()) std::printf("%s\n", window_text.c_str());

  switch (result) {
    case dirpick::PickSelected:
      return ShowPickedFile(name) ? 0 : 1;
    case dirpick::PickCancelled:
      std::printf("cancelled\n");
      break;
    case dirpick::PickF1:
      std::printf("help asked for\n");
      break;
    case dirpick::PickNoEntries:
      std::printf("nothing matches %s\n", request.mask);
      break;
  }
  return 1;
}
