// Type-ahead search over the entry list.
#include "dirpick/type_ahead.h"

#include <cstdint>

#include "console/console.h"
#include "dirpick/grid.h"
#include "dirpick/long_names.h"
#include "dirpick/options.h"

namespace dirpick {
namespace {

// The three characters of the echo, in code page 437.
struct EchoSet {
  std::uint8_t left = 0;   // before the text
  std::uint8_t right = 0;  // after it
  std::uint8_t fill = 0;   // wipes the cells behind a shorter echo
};

constexpr std::int16_t kSearchCapacity = 12;

// The whole screen of the text mode in force as window corners: columns 0..79, rows 0..24 on
// 80x25.
console::Corners WholeScreen() {
  const auto last = static_cast<std::uint16_t>(((console::ScreenRows() - 1) << 8) |
                                               (console::ScreenColumns() - 1));
  return {0x0000, last};
}

// The echo characters of a style. A framed style uses its title delimiters and its horizontal
// line, so the fill mends the border. Without a frame (and for an out-of-range style) the echo
// sits on the last row of names: blanks serve as delimiters and fill, so the text in BarAttr
// stands alone and a shorter echo leaves clean blank cells rather than line pieces among the
// names.
EchoSet EchoOf(std::int16_t style) {
  const FrameSet* frame = FrameCharsOf(style);
  if (frame == nullptr) return {' ', ' ', ' '};
  return {frame->TitleLeft, frame->TitleRight, frame->Horizontal};
}

// Draws the echo of Text on the picker window's bottom row: the empty echo when Len <= 0.
// The echo is placed in whole-screen cells at (Col + 2, Row + Rows - 1), the third cell of the
// picker window's bottom row, whatever window the caller had, so the echo never lands
// displaced by the caller's window origin. (For a window that reaches past column 80 the
// echo's last cells can run past the screen's right edge and wrap onto the next row; the
// screen is restored with the rest of the window when the pick ends.)
// The window and attribute in force are put back afterwards; the cursor stays behind the echo.
void ShowSearch(const dos::ShortString<255>& Text, std::int16_t Len) {
  const PickerOptions& options = Options();
  const EchoSet echo = EchoOf(options.FrameStyle);
  const auto normal = static_cast<std::uint8_t>(options.NormalAttr);
  const auto bar = static_cast<std::uint8_t>(options.BarAttr);

  const console::Corners kept_corners = console::WindowCorners();
  const std::uint8_t kept_attr = console::CurrentAttr();
  console::SetWindowCorners(WholeScreen());
  console::GotoCell(options.Col + 2, options.Row + options.Rows - 1);
  console::SetCurrentAttr(normal);
  if (Len <= 0) {
    console::PutCharAttr(echo.fill, normal, 6);
  } else {
    console::WriteChar(echo.left);
    console::SetCurrentAttr(bar);
    console::WriteChar(' ');
    console::WriteText(Text.View());
    console::WriteChar(' ');
    console::SetCurrentAttr(normal);
    console::WriteChar(echo.right);
    console::PutCharAttr(echo.fill, normal, 2);
  }
  console::SetWindowCorners(kept_corners);
  console::SetCurrentAttr(kept_attr);
}

// Walks the bar one entry at a time from Cur to Found, forward when Cur comes first in the
// list and back otherwise, so that every step scrolls like a cursor key would; returns the new
// current entry.
EntryNode* JumpToMatch(EntryNode* Head, EntryNode* Cur, EntryNode* Found) {
  EntryNode* walk = Head;
  while (walk != nullptr && walk != Found && walk != Cur)
    walk = walk->Next;
  if (walk == nullptr) return Cur;
  const bool forward = walk != Found;  // the walk met Cur first
  while (Cur != Found)
    Cur = forward ? MoveForward(Cur, 1) : MoveBack(Cur, 1);
  return Cur;
}

}  // namespace

// Emptying goes through the counter so that Backspace on an empty text stays at zero.
void ShortenSearch(SearchState& State) {
  State.SearchLen = static_cast<std::int16_t>(State.SearchLen - 1);
  if (State.SearchLen <= 0) {
    State.SearchLen = 0;
    State.SearchText.Clear();
  } else {
    State.SearchText.Truncate(State.SearchLen);
  }
}

// A 13th printable character is dropped; the search still runs on the 12 kept. Host names hold
// blanks, so the long-name view takes them too.
void ExtendSearch(SearchState& State, std::uint8_t Key) {
  if (Key >= 'a' && Key <= 'z') Key = static_cast<std::uint8_t>(Key - 'a' + 'A');
  const bool long_view = LongView();
  if (Key < (long_view ? 0x20 : 0x21) || Key > 0x7E) return;
  if (State.SearchLen >= (long_view ? LongSearchCapacity(Options()) : kSearchCapacity)) return;
  State.SearchText.Append(static_cast<char>(Key));
  State.SearchLen = static_cast<std::int16_t>(State.SearchText.Length());
}

void ShowSearchAgain(const SearchState& State) {
  if (State.SearchLen > 0) ShowSearch(State.SearchText, State.SearchLen);
}

// A character that leaves no match stays in the text, so each further key beeps again.
EntryNode* SearchStep(const SearchState& State, EntryNode* Head, EntryNode* Cur) {
  ShowSearch(State.SearchText, State.SearchLen);
  // The beep of a text without a match shows the screen: the cursor is to be on the bar then.
  PlaceCursorOnBar();
  if (State.SearchLen == 0) return Cur;
  EntryNode* found =
      LongView() ? FindLongPrefix(Head, State.SearchText.View())
                 : FindPrefix(Head, State.SearchLen, dos::ShortString<12>(State.SearchText.View()));
  if (found == nullptr) {
    Beep();
    return Cur;
  }
  return JumpToMatch(Head, Cur, found);
}

}  // namespace dirpick
