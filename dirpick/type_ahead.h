// Type-ahead search: the typed text, its echo on the picker's bottom row and the walk of the
// bar to the first name that starts with it. Private to the picker module.
#pragma once

#include <cstdint>

#include "dirpick/entry_list.h"
#include "dos/short_string.h"

namespace dirpick {

// The search text of one pick: printable characters 21h..7Eh (and blanks in the long-name
// view), letters in upper case.
struct SearchState {
  dos::ShortString<255> SearchText;
  std::int16_t SearchLen = 0;  // always the length of SearchText, 0..12 (long-name view: 0..255)
};

// Backspace: drops the last character of the search text.
void ShortenSearch(SearchState& State);
// Any other ordinary key except Enter and Esc: appends it (upper-cased) when it is printable
// and the text holds fewer than 12 characters (in the long-name view a blank too, and as many
// as the bottom border has room for); other keys change nothing.
void ExtendSearch(SearchState& State, std::uint8_t Key);

// Draws the echo of the text typed so far again, on a window drawn anew; nothing when the text
// is empty, as a new window shows no echo.
void ShowSearchAgain(const SearchState& State);

// The step after every ordinary key: echo, then, with a text, the walk to the first match or
// a beep when nothing matches. Returns the new current entry.
EntryNode* SearchStep(const SearchState& State, EntryNode* Head, EntryNode* Cur);

}  // namespace dirpick
