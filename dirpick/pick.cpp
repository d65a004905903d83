// PickFile: the picker's modal key loop from reading the entries to handing back a name.
#include <cstdint>

#include "console/console.h"
#include "dirpick/dirpick.h"
#include "dirpick/entry_list.h"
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

}  // namespace

// The screen is restored before the arena is released and the cursor shown, on every path
// that opened the window; with no entry nothing is drawn but the cursor is still shown.
std::int16_t PickFile(dos::ShortString<12>& FileName, dos::ShortString<255> Title,
                      dos::ShortString<255> Mask, std::uint8_t Attr) {
  const dos::ArenaMark mark = dos::MarkEntryArena();
  SearchState search;
  std::int16_t result = PickNoEntries;

  EntryNode* head = nullptr;
  const EntryCount count = ReadEntries(Mask, Attr, head);
  if (count <= 0 || head == nullptr) {
    FileName.Clear();
  } else {
    const PickerOptions& options = Options();
    ResetGrid(options);
    EntryNode* cur = head;
    const std::int16_t visible_count = VisibleCountOf(options, count);

    SetCursorVisible(false);
    OpenPickerWindow(Title);
    DrawFirstPage(head, visible_count);
    ShowBar(cur);

    bool done = false;
    while (!done) {
      const std::uint8_t key = console::GetKey();
      if (key == 0) {
        // Extended keys move the bar or end the pick; they leave the search alone.
        switch (console::GetKey()) {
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
