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

// Acts on a mouse event (the additions' Mouse): a press moves the bar to the name pressed, a
// double press on the name under the bar picks it, the wheel moves the bar a row. Returns the
// new current entry; *picked is set when the event picks it.
EntryNode* ActOnMouse(EntryNode* cur, bool* picked) {
  const console::MouseEvent event = console::LastMouseEvent();
  const std::int16_t columns = Options().Columns;
  switch (event.kind) {
    case console::MouseEvent::Kind::kWheelUp:
      return MoveBack(cur, columns);
    case console::MouseEvent::Kind::kWheelDown:
      return MoveForward(cur, columns);
    case console::MouseEvent::Kind::kPress:
    case console::MouseEvent::Kind::kDoublePress:
      break;
  }
  int steps = 0;
  if (!StepsToCell(cur, event.x, event.y, steps)) return cur;
  if (steps > 0) cur = MoveForward(cur, static_cast<std::int16_t>(steps));
  if (steps < 0) cur = MoveBack(cur, static_cast<std::int16_t>(-steps));
  *picked = steps == 0 && event.kind == console::MouseEvent::Kind::kDoublePress;
  return cur;
}

}  // namespace

// The screen is restored before the arena is released and the cursor shown, on every path
// that opened the window; with no entry nothing is drawn but the cursor is still shown.
std::int16_t PickFile(dos::ShortString<12>& FileName, dos::ShortString<255> Title,
                      dos::ShortString<255> Mask, std::uint8_t Attr) {
  const dos::ArenaMark mark = dos::MarkEntryArena();
  SearchState search;
  std::int16_t result = PickNoEntries;

  const PickerExtensions& extensions = Extensions();
  EntryNode* head = nullptr;
  const EntryCount count = ReadEntries(Mask, Attr, head);
  if (count <= 0 || head == nullptr ||
      (extensions.BeforeOpen != nullptr && !extensions.BeforeOpen(count))) {
    FileName.Clear();
  } else {
    const PickerOptions& options = Options();
    ResetGrid(options);
    EntryNode* cur = head;
    const std::int16_t visible_count = VisibleCountOf(options, count);
    if (!StartNameOfList().Empty() && visible_count > 0) {
      // A name is at most 12 bytes, so its 12-byte prefix is the whole name.
      EntryNode* start = FindPrefix(head, 12, StartNameOfList());
      if (start != nullptr) cur = start;
    }

    SetCursorVisible(false);
    OpenPickerWindow(Title);
    if (cur == head) {
      DrawFirstPage(head, visible_count);
      ShowBar(cur);
    } else {
      ShowPageWith(head, cur, count);
    }

    bool done = false;
    while (!done) {
      const std::uint8_t key = console::GetKey();
      if (key == 0) {
        const std::uint8_t scan = console::GetKey();
        if (extensions.Keys[scan] != nullptr) {
          // A program's own handler takes the key's place; it may end the pick.
          const EntryInfo under_bar = InfoOf(cur);
          const std::int16_t handled = extensions.Keys[scan](under_bar);
          if (handled != PickGoesOn) {
            FileName = cur->Name;
            SetPickedEntry(under_bar);
            result = handled;
            done = true;
          }
          continue;
        }
        if (scan == console::kScanMouse && extensions.Mouse) {
          bool picked = false;
          cur = ActOnMouse(cur, &picked);
          if (picked) {
            FileName = cur->Name;
            SetPickedEntry(InfoOf(cur));
            result = PickSelected;
            done = true;
          }
          continue;
        }
        // Extended keys move the bar or end the pick; they leave the search alone.
        switch (scan) {
          case console::kScanLeft:
            cur = MoveBack(cur, 1);
            break;
          case console::kScanRight:
            cur = MoveForward(cur, 1);
            break;
          case console::kScanUp:
            cur = MoveBack(cur, options.Columns);
            break;
          case console::kScanDown:
            cur = MoveForward(cur, options.Columns);
            break;
          case console::kScanPgUp:
            cur = MoveBack(cur, visible_count);
            break;
          case console::kScanPgDn:
            cur = MoveForward(cur, visible_count);
            break;
          case console::kScanF1:
            result = PickF1;
            FileName.Clear();
            done = true;
            break;
          default:
            break;
        }
        continue;
      }
      switch (key) {
        case kKeyEnter:
          FileName = cur->Name;
          SetPickedEntry(InfoOf(cur));
          result = PickSelected;
          done = true;
          break;
        case kKeyEsc:
          result = PickCancelled;
          FileName.Clear();
          done = true;
          break;
        case kKeyBackspace:
          ShortenSearch(search);
          break;
        default:
          ExtendSearch(search, key);
          break;
      }
      // Every ordinary key, Enter and Esc too, redraws the echo and repeats the lookup before
      // the loop ends; the name Enter took stays the one under the bar when it was pressed.
      cur = SearchStep(search, head, cur);
    }
    RestoreScreen();
  }
  dos::ReleaseEntryArena(mark);
  SetCursorVisible(true);
  return result;
}

}  // namespace dirpick
