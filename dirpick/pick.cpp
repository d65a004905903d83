// PickFile: the picker's modal key loop from reading the entries to handing back a name.
#include <cstdint>

#include "console/console.h"
#include "dirpick/dirpick.h"
#include "dirpick/entry_list.h"
#include "dirpick/extensions.h"
#include "dirpick/grid.h"
#include "dirpick/options.h"
#include "dirpick/screen.h"
#include "dirpick/type_ahead.h"
#include "dos/dos.h"

namespace dirpick {
namespace {

constexpr std::uint8_t kKeyEnter = 0x0D;
constexpr std::uint8_t kKeyEsc = 0x1B;
constexpr std::uint8_t kKeyBackspace = 0x08;

// One pick while its window is open: the list, the bar, the search text and, once a key has
// ended it, the result and the name handed back.
struct OpenPick {
  EntryNode* head = nullptr;            // the first entry of the sorted list
  EntryCount count = 0;                 // the entries in the list
  dos::ShortString<255> title;          // the window's title
  EntryNode* cur = nullptr;             // the entry under the bar
  std::int16_t visible_count = 0;       // one page: the step of PgUp and PgDn
  SearchState search;                   // the typed text
  const EntryNode* reported = nullptr;  // the entry BarMoved last heard of; none before the first
  int columns = 0;                      // the screen's size the window was laid out for
  int rows = 0;
  bool done = false;  // a key has ended the pick
  std::int16_t result = PickCancelled;
  dos::ShortString<12> name;  // what FileName receives
};

// Ends the pick with a result and the entry under the bar: its name for FileName, and the
// entry for PickedEntry.
void EndWithEntry(OpenPick& pick, std::int16_t result) {
  pick.name = pick.cur->Name;
  SetPickedEntry(InfoOf(pick.cur));
  pick.result = result;
  pick.done = true;
}

// Ends the pick with a result and no name.
void EndWithoutEntry(OpenPick& pick, std::int16_t result) {
  pick.name.Clear();
  pick.result = result;
  pick.done = true;
}

// Acts on a mouse event (the additions' Mouse): a press moves the bar to the name pressed, a
// double press on the name under the bar picks it, the wheel moves the bar a row.
void ActOnMouse(OpenPick& pick) {
  const console::MouseEvent event = console::LastMouseEvent();
  const std::int16_t columns = Grid().Columns;
  switch (event.kind) {
    case console::MouseEvent::Kind::kWheelUp:
      pick.cur = MoveBack(pick.cur, columns);
      return;
    case console::MouseEvent::Kind::kWheelDown:
      pick.cur = MoveForward(pick.cur, columns);
      return;
    case console::MouseEvent::Kind::kPress:
    case console::MouseEvent::Kind::kDoublePress:
      break;
  }
  int steps = 0;
  if (!StepsToCell(pick.cur, event.x, event.y, steps)) return;
  if (steps > 0) pick.cur = MoveForward(pick.cur, static_cast<std::int16_t>(steps));
  if (steps < 0) pick.cur = MoveBack(pick.cur, static_cast<std::int16_t>(-steps));
  if (steps == 0 && event.kind == console::MouseEvent::Kind::kDoublePress) {
    EndWithEntry(pick, PickSelected);
  }
}

// Acts on what a program's handler of a key returned: the pick goes on, with the bar moved to
// the next entry for PickGoesOnNext, or ends with the handler's result.
void FollowHandler(OpenPick& pick, std::int16_t handled) {
  if (handled != PickGoesOnNext && handled != PickGoesOn) {
    EndWithEntry(pick, handled);
    return;
  }
  // With marks the handler may have marked the entry under the bar; MoveForward draws it anew
  // as the bar leaves it, and the bar that stays is drawn again.
  if (handled == PickGoesOnNext && pick.cur->Next != nullptr) {
    pick.cur = MoveForward(pick.cur, 1);
  } else if (Extensions().IsMarked != nullptr) {
    ShowBar(pick.cur);
  }
}

// The additions' part of the key loop: a program's handler for an extended key, which takes the
// key's place and may end the pick, and the mouse. True when the additions took the key.
bool TakenByAdditions(OpenPick& pick, std::uint8_t scan) {
  const PickerExtensions& extensions = Extensions();
  if (extensions.Keys[scan] != nullptr) {
    FollowHandler(pick, extensions.Keys[scan](extensions.Context, InfoOf(pick.cur)));
    return true;
  }
  if (scan == console::kScanMouse && extensions.Mouse) {
    ActOnMouse(pick);
    return true;
  }
  return false;
}

// Tells the additions' BarMoved where the bar has come to rest, once for each place it stops
// at: a key that walks the bar over many entries (a page, a type-ahead jump) reports only the
// last, so that what a program looks up for the entry under the bar costs once per key.
void ReportBar(OpenPick& pick) {
  const PickerExtensions& extensions = Extensions();
  if (extensions.BarMoved == nullptr || pick.done || pick.cur == pick.reported) return;
  pick.reported = pick.cur;
  extensions.BarMoved(extensions.Context, InfoOf(pick.cur));
}

// Chooses the window of the pick for the screen's size now, which the pick notes: the whole
// screen of the text mode in force with the additions' WholeScreen, the options' window
// otherwise.
void ChooseWindow(OpenPick& pick) {
  pick.columns = console::ScreenColumns();
  pick.rows = console::ScreenRows();
  const PickerExtensions& extensions = Extensions();
  if (extensions.WholeScreen) {
    UseWholeScreen(extensions.KeptRows);
  } else {
    UseOptionsWindow();
  }
}

// The screen took another size: the caller's screen is put back as far as it fits, and the
// window opened again over it at the size it has now, the bar on the same entry and in view,
// with the typed text's echo; BarMoved hears of the entry again, as a program lays out what it
// draws beside the window when it does.
void LayOutAgain(OpenPick& pick) {
  RestoreScreen();
  ChooseWindow(pick);
  const PickerExtensions& extensions = Extensions();
  if (extensions.Retitle != nullptr) {
    extensions.Retitle(extensions.Context, Options().Columns, pick.title);
  }
  const GridStart start = OpenGrid(pick.head, pick.cur, pick.count, pick.title);
  pick.cur = start.Cur;
  pick.visible_count = start.VisibleCount;
  ShowSearchAgain(pick.search);
  pick.reported = nullptr;
}

// Extended keys move the bar or end the pick; they leave the search alone. Other extended keys
// do nothing. A new size of the screen lays the window out again, before any handler of the
// additions could take the key.
void ActOnExtendedKey(OpenPick& pick, std::uint8_t scan) {
  if (scan == console::kScanResize) {
    LayOutAgain(pick);
    return;
  }
  if (TakenByAdditions(pick, scan)) {
    // A handler that read keys may have taken a new size of the screen for one.
    if (!pick.done &&
        (console::ScreenColumns() != pick.columns || console::ScreenRows() != pick.rows)) {
      LayOutAgain(pick);
    }
    return;
  }
  const std::int16_t columns = Grid().Columns;
  switch (scan) {
    case console::kScanLeft:
      pick.cur = MoveBack(pick.cur, 1);
      break;
    case console::kScanRight:
      pick.cur = MoveForward(pick.cur, 1);
      break;
    case console::kScanUp:
      pick.cur = MoveBack(pick.cur, columns);
      break;
    case console::kScanDown:
      pick.cur = MoveForward(pick.cur, columns);
      break;
    case console::kScanPgUp:
      pick.cur = MoveBack(pick.cur, pick.visible_count);
      break;
    case console::kScanPgDn:
      pick.cur = MoveForward(pick.cur, pick.visible_count);
      break;
    case console::kScanF1:
      EndWithoutEntry(pick, PickF1);
      break;
    default:
      break;
  }
}

// Enter picks, Esc cancels, Backspace shortens the search text and every other key extends it.
// Every ordinary key, Enter and Esc too, then redraws the echo and repeats the lookup; the name
// Enter took stays the one under the bar when it was pressed.
void ActOnOrdinaryKey(OpenPick& pick, std::uint8_t key) {
  const PickerExtensions& extensions = Extensions();
  if (extensions.TypedKey != nullptr) {
    const std::int16_t handled = extensions.TypedKey(extensions.Context, key, InfoOf(pick.cur));
    if (handled != PickOwnAction) {
      FollowHandler(pick, handled);
      // A handler that read keys may have taken a new size of the screen for one.
      if (!pick.done &&
          (console::ScreenColumns() != pick.columns || console::ScreenRows() != pick.rows)) {
        LayOutAgain(pick);
      }
      return;
    }
  }
  switch (key) {
    case kKeyEnter:
      EndWithEntry(pick, PickSelected);
      break;
    case kKeyEsc:
      EndWithoutEntry(pick, PickCancelled);
      break;
    case kKeyBackspace:
      ShortenSearch(pick.search);
      break;
    default:
      ExtendSearch(pick.search, key);
      break;
  }
  pick.cur = SearchStep(pick.search, pick.head, pick.cur);
}

}  // namespace

// The screen is restored before the arena is released and the cursor shown, on every path
// that opened the window; with no entry nothing is drawn but the cursor is still shown.
std::int16_t PickFile(dos::ShortString<12>& FileName, dos::ShortString<255> Title,
                      dos::ShortString<255> Mask, std::uint8_t Attr) {
  const dos::ArenaMark mark = dos::MarkEntryArena();
  std::int16_t result = PickNoEntries;
  const PickerExtensions& extensions = Extensions();
  OpenPick pick;
  const EntryCount count = ReadEntries(Mask, Attr, pick.head);
  if (count <= 0 || pick.head == nullptr ||
      (extensions.BeforeOpen != nullptr && !extensions.BeforeOpen(extensions.Context, count))) {
    FileName.Clear();
  } else {
    // A name is at most 12 bytes, so its 12-byte prefix is the whole name.
    EntryNode* wanted =
        StartNameOfList().Empty() ? nullptr : FindPrefix(pick.head, 12, StartNameOfList());
    pick.count = count;
    pick.title = Title;
    ChooseWindow(pick);
    const GridStart start = OpenGrid(pick.head, wanted, count, Title);
    pick.cur = start.Cur;
    pick.visible_count = start.VisibleCount;
    ReportBar(pick);
    while (!pick.done) {
      // Drawing, the echo and a key handler leave the cursor elsewhere; the wait shows it on the
      // bar.
      PlaceCursorOnBar();
      const std::uint8_t key = console::GetKey();
      if (key == 0) {
        ActOnExtendedKey(pick, console::GetKey());
      } else {
        ActOnOrdinaryKey(pick, key);
      }
      ReportBar(pick);
    }
    RestoreScreen();
    UseOptionsWindow();
    FileName = pick.name;
    result = pick.result;
  }
  dos::ReleaseEntryArena(mark);
  SetCursorVisible(true);
  return result;
}

}  // namespace dirpick
