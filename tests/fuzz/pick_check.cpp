// One pick per input: the input chooses a few host names, a mask and an attribute, one or two
// option sets (shaped so that both refused and odd-but-accepted sets come up, or raw 16-bit
// values), the caller's screen, window, attribute and cursor, an optional scan code left
// pending by the caller, a title and a stream of keys. The pick must end with one of its four
// codes, hand back a name it listed (or none), and put back everything it borrowed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/scripted.h"
#include "dirpick/dirpick.h"
#include "dos/dos.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzz_check {
namespace {

// The search attribute's bit that no search looks at: a case that sets it runs a second time in
// the long-name view (with the directory marks, ".." first and the host entries kept, as the
// dirpick command has them), after the run with the 8.3 names, which stays what it was.
constexpr std::uint8_t kAttrLongViewToo = 0x80;

// Input flag bits of the first byte (its low three bits give the number of names).
constexpr std::uint8_t kFlagMono = 0x08;         // a monochrome adapter
constexpr std::uint8_t kFlagPendingScan = 0x10;  // the caller leaves a scan code pending
constexpr std::uint8_t kFlagRawOptions = 0x20;   // option values as raw 16-bit numbers
constexpr std::uint8_t kFlagTwoOptionSets = 0x40;
constexpr std::uint8_t kFlagCallerWindow = 0x80;  // the caller narrows its window first

// A key byte that announces an extended key; the byte after it is the scan code.
constexpr std::uint8_t kExtendedPrefix = 0xE0;
// Keys read from one input at most, so that every case stays quick.
constexpr std::size_t kMaxKeys = 4096;

// Masks a case can choose; the last two choices read a mask from the input instead.
constexpr std::array<const char*, 6> kMasks = {"*.*", "*", "*.TXT", "A*.*", "?*", ""};

// The cursor shapes the adapters show as their standard visible cursor.
constexpr console::CursorShapeInfo kColorCursor{6, 7, true};
constexpr console::CursorShapeInfo kMonoCursor{11, 12, true};

// One option set as SetPickerOptions takes it.
struct OptionSet {
  std::int16_t Row = 0, Col = 0, Rows = 0, Columns = 0, BarAttr = 0, NormalAttr = 0, FrameStyle = 0;
};

// The whole case read from the input.
struct PickCase {
  std::uint8_t flags = 0;
  std::vector<HostEntry> entries;
  std::string mask;
  std::uint8_t attr = 0;
  std::vector<OptionSet> option_sets;
  std::array<std::uint8_t, 4> window{};  // caller's corners x1, y1, x2, y2 before mapping
  std::uint8_t caller_attr = 0;
  std::uint8_t cursor_start = 0, cursor_end = 0;
  std::uint8_t paint_seed = 0;
  std::uint8_t pending_scan = 0;
  std::string title;
  std::vector<console::KeyEvent> keys;
};

// Option values near the accepted ranges, each one step past them at the top: Row 1..26,
// Col 1..81, Rows 0..26, Columns 0..81, attributes 0..255, FrameStyle 0..4.
OptionSet ShapedOptions(InputReader& in) {
  OptionSet set;
  set.Row = static_cast<std::int16_t>(1 + in.Byte() % 26);
  set.Col = static_cast<std::int16_t>(1 + in.Byte() % 81);
  set.Rows = static_cast<std::int16_t>(in.Byte() % 27);
  set.Columns = static_cast<std::int16_t>(in.Byte() % 82);
  set.BarAttr = in.Byte();
  set.NormalAttr = in.Byte();
  set.FrameStyle = static_cast<std::int16_t>(in.Byte() % 5);
  return set;
}

// Option values as raw 16-bit numbers, negative and huge ones included.
OptionSet RawOptions(InputReader& in) {
  OptionSet set;
  set.Row = in.Int16();
  set.Col = in.Int16();
  set.Rows = in.Int16();
  set.Columns = in.Int16();
  set.BarAttr = in.Int16();
  set.NormalAttr = in.Int16();
  set.FrameStyle = in.Int16();
  return set;
}

// A mask read from the input, with the path separators and the drive colon replaced so that
// the search stays in the scratch directory.
std::string MaskFromInput(InputReader& in) {
  std::string mask = in.Bytes(in.Byte() % 16);
  for (char& c : mask) {
    if (c == '\\' || c == '/' || c == ':') c = '_';
  }
  return mask;
}

// Reads the whole case; any input gives one.
PickCase ReadCase(const std::uint8_t* data, std::size_t size) {
  InputReader in{data, size};
  PickCase c;
  c.flags = in.Byte();
  const int name_count = c.flags & 0x07;
  for (int i = 0; i < name_count; ++i) {
    const std::uint8_t head = in.Byte();
    c.entries.push_back({in.Bytes(head & 0x1F),
                         (head & 0x80) != 0 ? TreeEntryKind::kDirectory : TreeEntryKind::kFile});
  }
  const std::uint8_t mask_choice = in.Byte() % 8;
  c.mask = mask_choice < kMasks.size() ? std::string(kMasks[mask_choice]) : MaskFromInput(in);
  c.attr = in.Byte();
  const int set_count = (c.flags & kFlagTwoOptionSets) != 0 ? 2 : 1;
  for (int i = 0; i < set_count; ++i)
    c.option_sets.push_back((c.flags & kFlagRawOptions) != 0 ? RawOptions(in) : ShapedOptions(in));
  if ((c.flags & kFlagCallerWindow) != 0) {
    for (std::uint8_t& corner : c.window)
      corner = in.Byte();
  }
  c.caller_attr = in.Byte();
  c.cursor_start = in.Byte();
  c.cursor_end = in.Byte();
  c.paint_seed = in.Byte();
  if ((c.flags & kFlagPendingScan) != 0) c.pending_scan = in.Byte();
  c.title = in.Bytes(in.Byte());
  while (in.More() && c.keys.size() < kMaxKeys) {
    const std::uint8_t key = in.Byte();
    if (key == kExtendedPrefix) {
      c.keys.push_back({console::KeyEvent::Kind::kExtended, in.Byte()});
    } else {
      c.keys.push_back({console::KeyEvent::Kind::kChar, key});
    }
  }
  return c;
}

// Fills every cell of the visible screen with a pattern the seed chooses, as the caller's
// screen that the pick must put back byte for byte.
void PaintCallerScreen(std::uint8_t seed) {
  std::uint8_t* cells = console::ScreenCells(console::AdapterSegment());
  for (int i = 0; i < console::kScreenBytes / 2; ++i) {
    cells[2 * i] = static_cast<std::uint8_t>(seed + i * 7);
    cells[2 * i + 1] = static_cast<std::uint8_t>(seed * 13 + i * 3);
  }
}

// The names the directory search gives for the mask and attribute, as the pick will list them.
std::set<std::string> ListedNames(const std::string& mask, std::uint8_t attr) {
  std::set<std::string> names;
  dos::SearchRec rec;
  for (std::uint8_t status = dos::FindFirst(mask.c_str(), attr, rec); status == dos::kDosOk;
       status = dos::FindNext(rec))
    names.insert(rec.Name);
  dos::FindClose(rec);
  return names;
}

// Pushes the case's keys; an empty script later gets an Esc from the key-wait hook, so every
// pick ends whatever the input holds.
void ScriptKeys(const std::vector<console::KeyEvent>& keys) {
  for (const console::KeyEvent& key : keys) {
    if (key.kind == console::KeyEvent::Kind::kExtended) {
      console::PushExtendedKey(key.code);
    } else {
      console::PushKeys(std::string(1, static_cast<char>(key.code)));
    }
  }
  console::SetKeyWaitHook([] {
    if (console::KeysLeft() == 0) console::PushKeys("\x1b");
  });
}

// Runs the case's pick on a fresh console, in the long-name view when long_view, and returns what
// went wrong; nothing when all went right.
std::string RunPick(const PickCase& c, bool long_view) {
  const bool mono = (c.flags & kFlagMono) != 0;
  console::StartScripted(mono ? console::kEquipmentMono80 : console::kEquipmentColor80);
  dirpick::InitDirpick();
  for (const OptionSet& o : c.option_sets)
    dirpick::SetPickerOptions(o.Row, o.Col, o.Rows, o.Columns, o.BarAttr, o.NormalAttr,
                              o.FrameStyle);

  PaintCallerScreen(c.paint_seed);
  if ((c.flags & kFlagCallerWindow) != 0) {
    console::SetWindow(1 + c.window[0] % 80, 1 + c.window[1] % 25, 1 + c.window[2] % 80,
                       1 + c.window[3] % 25);
  }
  console::SetCurrentAttr(c.caller_attr);
  console::SetCursorShape(c.cursor_start, c.cursor_end);
  if ((c.flags & kFlagPendingScan) != 0) {
    // The caller read the 0 of an extended key and left its scan code for the next read.
    console::PushExtendedKey(c.pending_scan);
    console::GetKey();
  }
  ScriptKeys(c.keys);

  const std::set<std::string> listed = ListedNames(c.mask, c.attr);
  const std::vector<std::uint8_t> cells_before(console::VisibleCells(),
                                               console::VisibleCells() + console::kScreenBytes);
  const console::Corners corners_before = console::WindowCorners();
  const std::uint8_t attr_before = console::CurrentAttr();
  const std::size_t arena_before = dos::EntryArenaInUse();

  dirpick::PickerExtensions extensions;
  if (long_view) {
    extensions.LongNames = true;
    extensions.MarkDirectories = true;
    extensions.DotsFirst = true;
    extensions.KeepHostEntries = true;
    // Marks too: the names that end in an odd byte, drawn in an attribute of the case's.
    extensions.IsMarked = [](void*, const dirpick::EntryInfo& entry) {
      return !entry.Name.Empty() && (entry.Name.View().back() & 1) != 0;
    };
    extensions.MarkedAttr = static_cast<std::int16_t>(c.caller_attr ^ 0x5A);
  }
  dirpick::SetPickerExtensions(extensions);
  std::ostringstream report;
  dos::ShortString<12> name = "OLD.NAM";
  std::int16_t result = 99;
  try {
    result = dirpick::PickFile(name, std::string_view(c.title), std::string_view(c.mask), c.attr);
  } catch (const std::exception& e) {
    Fail(report, std::string("PickFile threw: ") + e.what());
  }
  console::SetKeyWaitHook({});
  dirpick::SetPickerExtensions({});
  dos::SetKeepLastListing(false);

  const std::string picked(name.Str());
  if (result != dirpick::PickSelected && result != dirpick::PickCancelled &&
      result != dirpick::PickF1 && result != dirpick::PickNoEntries)
    Fail(report, "result " + std::to_string(result) + " is none of the four codes");
  if (result == dirpick::PickSelected) {
    if (listed.count(picked) == 0) Fail(report, "picked \"" + picked + "\", which was not listed");
  } else if (!picked.empty()) {
    Fail(report, "result " + std::to_string(result) + " left the name \"" + picked + "\"");
  }
  if ((result == dirpick::PickNoEntries) != listed.empty())
    Fail(report, "result " + std::to_string(result) + " with " + std::to_string(listed.size()) +
                     " names listed");

  const std::uint8_t* cells_after = console::VisibleCells();
  const auto mismatch = std::mismatch(cells_before.begin(), cells_before.end(), cells_after).first;
  if (mismatch != cells_before.end()) {
    const long offset = mismatch - cells_before.begin();
    Fail(report, "screen byte " + std::to_string(offset) + " (cell " +
                     std::to_string(offset / 2 % 80 + 1) + "," + std::to_string(offset / 160 + 1) +
                     ") not restored");
  }
  const console::Corners corners_after = console::WindowCorners();
  if (corners_after.min != corners_before.min || corners_after.max != corners_before.max)
    Fail(report, "window corners not restored");
  if (console::CurrentAttr() != attr_before) Fail(report, "attribute not restored");
  std::ostringstream shape;
  shape << console::CursorShape();
  if (!(console::CursorShape() == (mono ? kMonoCursor : kColorCursor)))
    Fail(report, "cursor shape afterwards: " + shape.str());
  if (dos::EntryArenaInUse() != arena_before)
    Fail(report, "arena holds " + std::to_string(dos::EntryArenaInUse()) + " bytes, not " +
                     std::to_string(arena_before));
  return report.str();
}

}  // namespace

std::string CheckPick(const std::uint8_t* data, std::size_t size) {
  const PickCase c = ReadCase(data, size);
  CurrentDirectoryGuard cwd;
  FillScratchDirectory(c.entries);
  std::string report = RunPick(c, false);
  if ((c.attr & kAttrLongViewToo) != 0) {
    const std::string long_report = RunPick(c, true);
    if (!long_report.empty()) report += "in the long-name view:\n" + long_report;
  }
  return report;
}

}  // namespace fuzz_check
