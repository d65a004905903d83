// Test program for the terminal backend: draws a fixed test pattern, then echoes the code of
// every key it reads, five cells per key ("61", "0:48"), from row 7 on, and every mouse event as
// its kind and cell ("press@5,3", "double@5,3", "up@5,3", "down@5,3").
//
// Keys with a special meaning: 'q' ends with exit code 0, 'e' ends with run-time error 202,
// '!' aborts (a crash signal). Arguments, in any order: "hide" hides the cursor; "alternate",
// "centered", "mouse", "breakkey" and "follow" start the terminal with that part of its setup
// (without any of them it starts the default way, as the test driver does). With "follow", the
// size is shown on row 1 from column 10 ("80x25") and '#' marks the screen's last cell, drawn
// again after each resize, which also echoes as "size"; 'w' then watches the keyboard with
// KeyPressed, 10 ms at a time for at most 5 s, and echoes "pressed" once it says a key waits
// ("none" when none came).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/terminal.h"
#include "dos/dos.h"

namespace {

// Writes text at a 1-based cell of the whole screen in an attribute.
void PutText(int x, int y, std::string_view text, std::uint8_t attr) {
  console::SetCurrentAttr(attr);
  console::GotoCell(x, y);
  console::WriteText(text);
}

// The test pattern: a box with the bar's arrows, control-character glyphs, several colours.
void DrawPattern() {
  PutText(1, 1, "\xDA\xC4\xC4\xC4\xC4\xBF", 0x1F);
  PutText(1, 2, "\xB3", 0x1F);
  PutText(2, 2, "\x10OK\x11", 0x70);
  PutText(6, 2, "\xB3", 0x1F);
  PutText(1, 3, "\xC0\xC4\xC4\xC4\xC4\xD9", 0x1F);
  PutText(1, 4, "\x01\x7F\x1B\x07", 0x07);
  PutText(1, 5, "R", 0x4F);
  PutText(2, 5, "G", 0x2A);
  PutText(3, 5, "B", 0x1E);
  PutText(4, 5, "K", 0xF0);
  PutText(1, 6, "Ready", 0x07);
}

// Writes one echoed token, on the next row when it would not fit on this one.
void Echo(std::string_view token) {
  if (console::WhereX() - 1 + static_cast<int>(token.size()) > console::ScreenColumns()) {
    console::WriteText("\r\n");
  }
  console::WriteText(token);
}

// Writes the echo of a mouse event.
void EchoMouseEvent() {
  const console::MouseEvent event = console::LastMouseEvent();
  constexpr const char* kKinds[] = {"press", "double", "up", "down"};
  char token[32];
  std::snprintf(token, sizeof token, "%s@%d,%d ", kKinds[static_cast<int>(event.kind)], event.x,
                event.y);
  Echo(token);
}

// Shows the text mode's size on row 1 and marks its last cell, then puts the cursor back.
void ShowSize() {
  const int x = console::WhereX();
  const int y = console::WhereY();
  char size[16];
  std::snprintf(size, sizeof size, "%dx%d   ", console::ScreenColumns(), console::ScreenRows());
  PutText(10, 1, size, 0x07);
  console::SetCurrentAttr(0x07);
  console::GotoCell(console::ScreenColumns(), console::ScreenRows());
  console::PutCharAttr('#', 0x07, 1);
  console::GotoCell(x, y);
}

}  // namespace

int main(int argc, char** argv) {
  console::TerminalSetup setup;
  bool hide = false;
  bool set_up = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    hide = hide || arg == "hide";
    setup.alternate_screen = setup.alternate_screen || arg == "alternate";
    setup.centered = setup.centered || arg == "centered";
    setup.mouse = setup.mouse || arg == "mouse";
    setup.break_as_key = setup.break_as_key || arg == "breakkey";
    setup.follow_terminal = setup.follow_terminal || arg == "follow";
    set_up = set_up || arg != "hide";
  }
  if (!(set_up ? console::StartTerminalConsole(setup) : console::StartTerminalConsole())) return 1;
  DrawPattern();
  if (hide) console::SetCursorShape(0x20, 0x00);
  PutText(1, 7, "", 0x07);
  if (setup.follow_terminal) ShowSize();
  for (;;) {
    const std::uint8_t key = console::GetKey();
    char token[8];
    if (key == 0) {
      const std::uint8_t scan = console::GetKey();
      if (scan == console::kScanMouse) {
        EchoMouseEvent();
        continue;
      }
      if (scan == console::kScanResize) {
        ShowSize();
        Echo("size ");
        continue;
      }
      std::snprintf(token, sizeof token, "0:%02X ", scan);
    } else {
      std::snprintf(token, sizeof token, "%02X   ", key);
    }
    Echo(token);
    if (key == 'w') {
      bool pressed = false;
      for (int i = 0; i < 500 && !pressed; ++i) {
        pressed = console::KeyPressed();
        if (!pressed) console::Pause(10);
      }
      Echo(pressed ? "pressed " : "none ");
    }
    if (key == 'q') dos::Halt(0);
    if (key == 'e') dos::RunError(dos::kErrorStackOverflow);
    if (key == '!') std::abort();
  }
}
