// Test program for the terminal backend: draws a fixed test pattern, then echoes the code of
// every key it reads, five cells per key ("61", "0:48"), from row 7 on.
//
// Keys with a special meaning: 'q' ends with exit code 0, 'e' ends with run-time error 202,
// '!' aborts (a crash signal). "hide" as the first argument hides the cursor.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (!console::StartTerminalConsole()) return 1;
  const bool hide = argc > 1 && std::strcmp(argv[1], "hide") == 0;
  DrawPattern();
  if (hide) console::SetCursorShape(0x20, 0x00);
  PutText(1, 7, "", 0x07);
  for (;;) {
    const std::uint8_t key = console::GetKey();
    char token[8];
    if (key == 0) {
      std::snprintf(token, sizeof token, "0:%02X ", console::GetKey());
    } else {
      std::snprintf(token, sizeof token, "%02X   ", key);
    }
    console::WriteText(token);
    if (key == 'q') dos::Halt(0);
    if (key == 'e') dos::RunError(dos::kErrorStackOverflow);
    if (key == '!') std::abort();
  }
}
