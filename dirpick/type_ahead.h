// Type-ahead search: the typed text, its echo on the picker's bottom row and the walk of the
// bar to the first name that starts with it. Private to the picker module.
#pragma once

#include <array>
#include <cstdint>

#include "dirpick/entry_list.h"
#include "dos/short_string.h"

namespace dirpick {

// The search text of one pick: printable characters 21h..7Eh, letters in upper case.
struct SearchState {
  dos::ShortString<12> SearchText;
  std::int16_t SearchLen = 0;  // always the length of SearchText, 0..12
};

// The three characters of the echo for one frame style, in code page 437.
struct EchoSet {
  std::uint8_t left = 0;   // before the text
  std::uint8_t right = 0;  // after it
  std::uint8_t fill = 0;   // wipes the cells behind a shorter echo
};

// One row per style, FrameNone .. FrameAscii. A framed style uses its title delimiters and its
// horizontal line, so the fill mends the border. Without a frame the echo sits on the last row
// of names: blanks serve as delimiters and fill, so the text in BarAttr stands alone and a
// shorter echo leaves clean blank cells rather than line pieces among the names.
inline constexpr std::array<EchoSet, 4> EchoChars = {{
    {0x20, 0x20, 0x20},  // FrameNone
    {0xB5, 0xC6, 0xCD},  // FrameDouble
    {0xB4, 0xC3, 0xC4},  // FrameSingle
    {0x7C, 0x7C, 0x2D},  // FrameAscii
}};

// Backspace: drops the last character of the search text.
void ShortenSearch(SearchState& State);
// Any other ordinary key except Enter and Esc: appends it (upper-cased) when it is printable
// and the text holds fewer than 12 characters; other keys change nothing.
void ExtendSearch(SearchState& State, std::uint8_t Key);

// Draws the echo of Text on the picker window's bottom row: the empty echo when Len <= 0.
void ShowSearch(const dos::ShortString<255>& Text, std::int16_t Len);

// Walks the bar one entry at a time from Cur to Found and returns the new current entry.
EntryNode* JumpToMatch(EntryNode* Head, EntryNode* Cur, EntryNode* Found);

// The step after every ordinary key: echo, then, with a text, the walk to the first match or
// a beep when nothing matches. Returns the new current entry.
EntryNode* SearchStep(const SearchState& State, EntryNode* Head, EntryNode* Cur);

}  // namespace dirpick
