// The scripted console device: a queue of key events in place of a keyboard, a record in place
// of the speaker and the terminal, and readers that turn the screen into text for assertions.
#include "console/scripted.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>

#include "console/backend.h"
#include "dos/code_page.h"

namespace console {
namespace {

// The device's state: the key script, the record and the test's hooks.
struct ScriptedState {
  std::deque<KeyEvent> script;      // keys not yet read, first in front
  std::size_t keys_read = 0;        // key events taken from the script
  std::vector<DeviceEvent> record;  // what the console asked the device to do
  bool present_fails = false;       // Present reports a failed output
  std::function<void()> wait_hook;  // runs before each key is taken
};

ScriptedState scripted;

// Appends one event to the record.
void Record(DeviceEvent::Kind kind, int value = 0) {
  scripted.record.push_back({kind, value});
}

// Records the update; reports a failed output while a test asks for one.
bool ScriptedPresent() {
  Record(DeviceEvent::Kind::kPresent);
  return !scripted.present_fails;
}

// Takes the next key from the script, or ends the test when there is none.
KeyEvent ScriptedWaitKey() {
  if (scripted.wait_hook) scripted.wait_hook();
  if (scripted.script.empty()) {
    throw ScriptRanDry("key script ran dry: the program waits for key number " +
                       std::to_string(scripted.keys_read + 1) + " and none is left; screen:\n" +
                       ScreenText());
  }
  const KeyEvent event = scripted.script.front();
  scripted.script.pop_front();
  ++scripted.keys_read;
  Record(DeviceEvent::Kind::kKeyWait);
  return event;
}

// Drops the rest of the script, as the break key drops typed-ahead keys.
void ScriptedDiscardTypeahead() {
  scripted.script.clear();
  Record(DeviceEvent::Kind::kDiscardTypeahead);
}

// Records a tone; nothing rings.
void ScriptedBell(int hz) {
  Record(DeviceEvent::Kind::kTone, hz);
}

// Records a wait; nothing waits.
void ScriptedSleep(int ms) {
  Record(DeviceEvent::Kind::kPause, ms);
}

// Records the speaker going off.
void ScriptedSilence() {
  Record(DeviceEvent::Kind::kSilence);
}

// A key is ready while the script holds one.
bool ScriptedKeyReady() {
  return !scripted.script.empty();
}

constexpr Backend kScriptedBackend{&ScriptedPresent, &ScriptedWaitKey, &ScriptedDiscardTypeahead,
                                   &ScriptedBell,    &ScriptedSleep,   &ScriptedKeyReady};

// Appends the text form of one recorded event.
void AppendEventText(const DeviceEvent& event, std::string& out) {
  if (!out.empty()) out += ", ";
  switch (event.kind) {
    case DeviceEvent::Kind::kPresent:
      out += "present";
      break;
    case DeviceEvent::Kind::kKeyWait:
      out += "key";
      break;
    case DeviceEvent::Kind::kDiscardTypeahead:
      out += "discard";
      break;
    case DeviceEvent::Kind::kTone:
      out += "tone " + std::to_string(event.value);
      break;
    case DeviceEvent::Kind::kPause:
      out += "pause " + std::to_string(event.value);
      break;
    case DeviceEvent::Kind::kSilence:
      out += "silence";
      break;
  }
}

// True for the record's sound events.
bool IsSound(const DeviceEvent& event) {
  return event.kind == DeviceEvent::Kind::kTone || event.kind == DeviceEvent::Kind::kPause ||
         event.kind == DeviceEvent::Kind::kSilence;
}

// One absolute 1-based cell's byte (0 character, 1 attribute), or 0 off the screen.
std::uint8_t CellByte(int x, int y, int which) {
  if (x < 1 || x > ScreenColumns() || y < 1 || y > ScreenRows()) return 0;
  return VisibleCells()[((y - 1) * ScreenColumns() + (x - 1)) * 2 + which];
}

// Calls cell(x, y) for every cell of the rectangle clipped to the screen and joins rows by '\n'.
template <typename AppendCell>
std::string RenderRect(int x1, int y1, int x2, int y2, AppendCell append_cell) {
  x1 = std::max(x1, 1);
  y1 = std::max(y1, 1);
  x2 = std::min(x2, ScreenColumns());
  y2 = std::min(y2, ScreenRows());
  std::string out;
  for (int y = y1; y <= y2; ++y) {
    if (y > y1) out.push_back('\n');
    for (int x = x1; x <= x2; ++x)
      append_cell(x, y, out);
  }
  return out;
}

}  // namespace

void StartScripted(std::uint16_t equipment_word) {
  scripted = ScriptedState{};
  StartConsole(kScriptedBackend, equipment_word);
  SetSilenceHandler(&ScriptedSilence);
}

void PushKeys(std::string_view chars) {
  for (const char ch : chars) {
    scripted.script.push_back({KeyEvent::Kind::kChar, static_cast<std::uint8_t>(ch)});
  }
}

void PushExtendedKey(std::uint8_t scan_code) {
  scripted.script.push_back({KeyEvent::Kind::kExtended, scan_code});
}

void PushMouse(MouseEvent::Kind kind, int x, int y) {
  KeyEvent event{KeyEvent::Kind::kMouse, static_cast<std::uint8_t>(kind)};
  event.x = static_cast<std::int16_t>(x);
  event.y = static_cast<std::int16_t>(y);
  scripted.script.push_back(event);
}

// The size is clamped to the short range here and to the mode's limits by the console.
void PushResize(int columns, int rows) {
  KeyEvent event{KeyEvent::Kind::kResize, 0};
  event.x = static_cast<std::int16_t>(std::clamp(columns, 0, 0x7FFF));
  event.y = static_cast<std::int16_t>(std::clamp(rows, 0, 0x7FFF));
  scripted.script.push_back(event);
}

void PushBreak() {
  scripted.script.push_back({KeyEvent::Kind::kBreak, 0});
}

std::size_t KeysLeft() {
  return scripted.script.size();
}

std::size_t KeysRead() {
  return scripted.keys_read;
}

void SetKeyWaitHook(std::function<void()> hook) {
  scripted.wait_hook = std::move(hook);
}

const std::vector<DeviceEvent>& DeviceRecord() {
  return scripted.record;
}

void ClearDeviceRecord() {
  scripted.record.clear();
}

std::string SoundLog() {
  std::string out;
  for (const DeviceEvent& event : scripted.record) {
    if (IsSound(event)) AppendEventText(event, out);
  }
  return out;
}

std::string DeviceLog() {
  std::string out;
  for (const DeviceEvent& event : scripted.record)
    AppendEventText(event, out);
  return out;
}

int PresentCount() {
  return static_cast<int>(std::count_if(
      scripted.record.begin(), scripted.record.end(),
      [](const DeviceEvent& event) { return event.kind == DeviceEvent::Kind::kPresent; }));
}

void SetPresentFails(bool fails) {
  scripted.present_fails = fails;
}

std::string ScreenText(int x1, int y1, int x2, int y2) {
  return RenderRect(x1, y1, x2, y2, [](int x, int y, std::string& out) {
    dos::AppendGlyphUtf8(CellByte(x, y, 0), out);
  });
}

std::string ScreenText() {
  return ScreenText(1, 1, ScreenColumns(), ScreenRows());
}

std::string RowText(int y) {
  return ScreenText(1, y, ScreenColumns(), y);
}

std::string ScreenAttrs(int x1, int y1, int x2, int y2, const AttrLegend& legend) {
  return RenderRect(x1, y1, x2, y2, [&legend](int x, int y, std::string& out) {
    const std::uint8_t attr = CellByte(x, y, 1);
    char shown = '?';
    for (const auto& [value, letter] : legend) {
      if (value == attr) shown = letter;
    }
    out.push_back(shown);
  });
}

std::uint8_t CharAt(int x, int y) {
  return CellByte(x, y, 0);
}

std::uint8_t AttrAt(int x, int y) {
  return CellByte(x, y, 1);
}

CellPos CursorAbsolute() {
  return {CursorColumn() + 1, CursorRow() + 1};
}

CellPos CursorInWindow() {
  return {WhereX(), WhereY()};
}

CursorShapeInfo CursorShape() {
  return {CursorStart(), CursorEnd(), CursorShown()};
}

}  // namespace console
