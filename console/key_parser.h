// The key parser: turns the bytes a terminal sends for keys into DOS key events. It is a pure
// function of the bytes fed to it and of an explicit "time is up" event, which the caller sends
// when no further byte has come within the Esc delay; nothing in it reads a clock.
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
};

// Clears what is pending; the terminal's own key strings stay.
void ResetKeyParser(KeyParser& parser);
// Adds a key string from the terminal's description; strings that do not start with Esc
// (they would clash with ordinary keys), a lone Esc and strings over 32 bytes are ignored.
void AddTerminalKey(KeyParser& parser, std::string_view sequence, KeyEvent event);
// Feeds bytes as they came from the terminal; the keys they complete are appended to out.
void FeedKeyBytes(KeyParser& parser, std::string_view bytes, std::vector<KeyEvent>& out);
// Tells the parser that the Esc delay has passed with no more bytes: a lone Esc becomes the
// Esc key; a sequence or character left unfinished is dropped.
void KeyTimeout(KeyParser& parser, std::vector<KeyEvent>& out);
// True when bytes are pending, so that the caller should send KeyTimeout after the Esc delay.
bool KeyParserWaiting(const KeyParser& parser);

}  // namespace console
