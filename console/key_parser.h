// The key parser: turns the bytes a terminal sends for keys into DOS key events, and its mouse
// reports, once they are turned on, into mouse events. It is a pure function of the bytes fed
// to it and of an explicit "time is up" event, which the caller sends when no further byte has
// come within the Esc delay; nothing in it reads a clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/console.h"

namespace console {

// One key string that the terminal's own description gives.
struct TerminalKey {
  std::string sequence;  // starts with Esc
  KeyEvent event;
};

// The parser's record. Start it with ResetKeyParser.
struct KeyParser {
  std::vector<TerminalKey> terminal_keys;  // checked before the built-in forms
  std::string pending;                     // an escape sequence or UTF-8 character begun
  bool in_utf8 = false;                    // pending holds the start of a UTF-8 character
  std::size_t utf8_length = 0;             // bytes the pending UTF-8 character needs
  bool discarding = false;                 // dropping an overlong sequence up to its end
  bool mouse = false;                      // the terminal was asked for mouse reports: decode them
  bool in_x10 = false;  // pending holds CSI M and the first raw bytes of a mouse report
  // The terminal's answers to the backend's queries, which are no keys: the last report of the
  // cursor's visibility (DECRPM for mode 25: 1 or 3 shown, 2 or 4 hidden, 0 not known; -1 none
  // since the caller took it), and whether a report of the device's attributes (DA1) came.
  int cursor_report = -1;
  bool attributes_reported = false;
};

// Clears what is pending; the terminal's own key strings, the mouse setting and the answers
// noted stay.
void ResetKeyParser(KeyParser& parser);
// Adds a key string from the terminal's description; strings that do not start with Esc
// (they would clash with ordinary keys), a lone Esc and strings over 32 bytes are ignored.
void AddTerminalKey(KeyParser& parser, std::string_view sequence, KeyEvent event);
// Turns the decoding of mouse reports on or off (off at the start). With it on, the SGR form
// CSI < b ; x ; y M/m and the older form CSI M b x y (three raw bytes, each 32 more than its
// value) become KeyEvent::Kind::kMouse events with the terminal's 1-based cell in x and y: a
// left-button press as MouseEvent::Kind::kPress, a wheel step up or down as kWheelUp or
// kWheelDown. Releases, motion, the other buttons and those events with modifier keys held are
// dropped whole. CSI M then always begins a report, even where the terminal's own key strings
// give it to a key. With it off, mouse reports are ordinary unknown sequences.
void SetMouseReports(KeyParser& parser, bool on);
// Feeds bytes as they came from the terminal; the keys they complete are appended to out. The
// terminal's answers CSI ? 25 ; Ps $ y and CSI ? ... c are noted in the record instead.
void FeedKeyBytes(KeyParser& parser, std::string_view bytes, std::vector<KeyEvent>& out);
// Tells the parser that the Esc delay has passed with no more bytes: a lone Esc becomes the
// Esc key; a sequence or character left unfinished is dropped.
void KeyTimeout(KeyParser& parser, std::vector<KeyEvent>& out);
// True when bytes are pending, so that the caller should send KeyTimeout after the Esc delay.
bool KeyParserWaiting(const KeyParser& parser);

}  // namespace console
