// The key parser under any bytes and time-up events: the input chooses the key strings a
// terminal's description adds (from a few real terminals' tables, or made up) and whether mouse
// reports are on, then a stream of raw bytes, time-ups, known key sequences and mouse reports
// split across reads, and both cut short. Every key must be one the console knows, the parser
// must never hold more than a key string's worth of bytes, the keys must not depend on how the
// bytes were split across reads, and a complete known sequence must give its key (a mouse
// report its event, or nothing for one the parser drops) whatever came before it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/key_parser.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/key_text.h"
#include "tests/support/renderer_output.h"

namespace fuzz_check {
namespace {

using console::KeyEvent;
using console::KeyParser;
using test_support::DescribeKeys;
using test_support::Quoted;

// The longest key string a terminal description may add; the parser holds no more.
constexpr std::size_t kMaxKeyString = 32;
// Operations read from one input at most, so that every case stays quick.
constexpr std::size_t kMaxOperations = 512;

// An extended key's event, and an ordinary character's.
constexpr KeyEvent Extended(std::uint8_t scan) {
  return {KeyEvent::Kind::kExtended, scan};
}
constexpr KeyEvent Char(std::uint8_t code) {
  return {KeyEvent::Kind::kChar, code};
}

constexpr KeyEvent kUp = Extended(console::kScanUp);
constexpr KeyEvent kDown = Extended(console::kScanDown);
constexpr KeyEvent kRight = Extended(console::kScanRight);
constexpr KeyEvent kLeft = Extended(console::kScanLeft);
constexpr KeyEvent kHome = Extended(console::kScanHome);
constexpr KeyEvent kEnd = Extended(console::kScanEnd);
constexpr KeyEvent kPgUp = Extended(console::kScanPgUp);
constexpr KeyEvent kPgDn = Extended(console::kScanPgDn);
constexpr KeyEvent kInsert = Extended(console::kScanInsert);
constexpr KeyEvent kDelete = Extended(console::kScanDelete);
constexpr KeyEvent kShiftTab = Extended(console::kScanShiftTab);
constexpr KeyEvent kEnter = Char(0x0D);

// Function key n (1..12) as the console reports it.
constexpr KeyEvent F(int n) {
  return n <= 10 ? Extended(static_cast<std::uint8_t>(console::kScanF1 + n - 1))
                 : Extended(n == 11 ? console::kScanF11 : console::kScanF12);
}

// The extended keys the console knows: Ctrl+@, Shift+Tab, the cursor block and F1..F12.
constexpr std::array<std::uint8_t, 24> kExtendedScans = {
    console::kScanCtrlAt,
    console::kScanShiftTab,
    0x3B,
    0x3C,
    0x3D,
    0x3E,
    0x3F,
    0x40,
    0x41,
    0x42,
    0x43,
    0x44,
    console::kScanHome,
    console::kScanUp,
    console::kScanPgUp,
    console::kScanLeft,
    console::kScanRight,
    console::kScanEnd,
    console::kScanDown,
    console::kScanPgDn,
    console::kScanInsert,
    console::kScanDelete,
    console::kScanF11,
    console::kScanF12,
};

// The largest cell coordinate a mouse report may give.
constexpr int kMaxMouseCoordinate = 32767;

// True for a key the console can hand on: a character other than 0 (which announces an
// extended key), LF (a terminal's LF is Enter, 0Dh) and DEL (Backspace, 08h), an extended key
// with one of the console's scan codes, or, only with mouse reports on, a left-button press or
// a wheel step at a cell 1..32767 each way (a double press is the backend's to make). The break
// key and a resize never come from the parser.
bool InKeySet(const KeyEvent& key, bool mouse) {
  switch (key.kind) {
    case KeyEvent::Kind::kChar:
      return key.code != 0x00 && key.code != 0x0A && key.code != 0x7F;
    case KeyEvent::Kind::kExtended:
      return std::find(kExtendedScans.begin(), kExtendedScans.end(), key.code) !=
             kExtendedScans.end();
    case KeyEvent::Kind::kMouse: {
      using MouseKind = console::MouseEvent::Kind;
      const bool kept = key.code == static_cast<std::uint8_t>(MouseKind::kPress) ||
                        key.code == static_cast<std::uint8_t>(MouseKind::kWheelUp) ||
                        key.code == static_cast<std::uint8_t>(MouseKind::kWheelDown);
      return mouse && kept && key.x >= 1 && key.x <= kMaxMouseCoordinate && key.y >= 1 &&
             key.y <= kMaxMouseCoordinate;
    }
    case KeyEvent::Kind::kBreak:
    case KeyEvent::Kind::kResize:
      return false;
  }
  return false;
}

// True when two events are the same key (a mouse event at the same cell).
bool SameKey(const KeyEvent& a, const KeyEvent& b) {
  return a.kind == b.kind && a.code == b.code &&
         (a.kind != KeyEvent::Kind::kMouse || (a.x == b.x && a.y == b.y));
}

// Where a known form takes the modifier parameter of a key pressed with Shift, Alt or Ctrl.
enum class ModifierPlace : std::uint8_t {
  kNone,       // the form has no modified variant
  kCsiLetter,  // CSI X becomes CSI 1;m X
  kTilde,      // CSI n ~ becomes CSI n;m ~
  kSs3,        // SS3 X becomes SS3 m X
};

// A key sequence in one of the common forms every terminal's keys are decoded from.
struct KnownForm {
  const char* bytes;
  KeyEvent key;
  ModifierPlace modifier;
};

constexpr KnownForm kCommonForms[] = {
    {"\x1b[A", kUp, ModifierPlace::kCsiLetter},    {"\x1b[B", kDown, ModifierPlace::kCsiLetter},
    {"\x1b[C", kRight, ModifierPlace::kCsiLetter}, {"\x1b[D", kLeft, ModifierPlace::kCsiLetter},
    {"\x1b[H", kHome, ModifierPlace::kCsiLetter},  {"\x1b[F", kEnd, ModifierPlace::kCsiLetter},
    {"\x1b[P", F(1), ModifierPlace::kCsiLetter},   {"\x1b[Q", F(2), ModifierPlace::kCsiLetter},
    {"\x1b[R", F(3), ModifierPlace::kCsiLetter},   {"\x1b[S", F(4), ModifierPlace::kCsiLetter},
    {"\x1bOA", kUp, ModifierPlace::kSs3},          {"\x1bOB", kDown, ModifierPlace::kSs3},
    {"\x1bOC", kRight, ModifierPlace::kSs3},       {"\x1bOD", kLeft, ModifierPlace::kSs3},
    {"\x1bOH", kHome, ModifierPlace::kSs3},        {"\x1bOF", kEnd, ModifierPlace::kSs3},
    {"\x1bOP", F(1), ModifierPlace::kSs3},         {"\x1bOQ", F(2), ModifierPlace::kSs3},
    {"\x1bOR", F(3), ModifierPlace::kSs3},         {"\x1bOS", F(4), ModifierPlace::kSs3},
    {"\x1bOM", kEnter, ModifierPlace::kNone},      {"\x1b[1~", kHome, ModifierPlace::kTilde},
    {"\x1b[2~", kInsert, ModifierPlace::kTilde},   {"\x1b[3~", kDelete, ModifierPlace::kTilde},
    {"\x1b[4~", kEnd, ModifierPlace::kTilde},      {"\x1b[5~", kPgUp, ModifierPlace::kTilde},
    {"\x1b[6~", kPgDn, ModifierPlace::kTilde},     {"\x1b[7~", kHome, ModifierPlace::kTilde},
    {"\x1b[8~", kEnd, ModifierPlace::kTilde},      {"\x1b[11~", F(1), ModifierPlace::kTilde},
    {"\x1b[12~", F(2), ModifierPlace::kTilde},     {"\x1b[13~", F(3), ModifierPlace::kTilde},
    {"\x1b[14~", F(4), ModifierPlace::kTilde},     {"\x1b[15~", F(5), ModifierPlace::kTilde},
    {"\x1b[17~", F(6), ModifierPlace::kTilde},     {"\x1b[18~", F(7), ModifierPlace::kTilde},
    {"\x1b[19~", F(8), ModifierPlace::kTilde},     {"\x1b[20~", F(9), ModifierPlace::kTilde},
    {"\x1b[21~", F(10), ModifierPlace::kTilde},    {"\x1b[23~", F(11), ModifierPlace::kTilde},
    {"\x1b[24~", F(12), ModifierPlace::kTilde},    {"\x1b[[A", F(1), ModifierPlace::kNone},
    {"\x1b[[B", F(2), ModifierPlace::kNone},       {"\x1b[[C", F(3), ModifierPlace::kNone},
    {"\x1b[[D", F(4), ModifierPlace::kNone},       {"\x1b[[E", F(5), ModifierPlace::kNone},
    {"\x1b[Z", kShiftTab, ModifierPlace::kNone},
};

// One key string of a terminal's description.
struct DescribedKey {
  const char* bytes;
  KeyEvent key;
};

// The key strings of a few kinds of terminal, as their descriptions give them: an xterm in
// application mode, the Linux console, rxvt, a BSD console whose function keys are CSI M..X
// (so that CSI P is F4 there, not F1) and whose Delete key is DEL (ignored: no Esc), and a
// VT52-style terminal with Esc A..D for the arrows.
constexpr DescribedKey kXtermKeys[] = {
    {"\x1bOA", kUp},      {"\x1bOB", kDown},    {"\x1bOC", kRight}, {"\x1bOD", kLeft},
    {"\x1bOH", kHome},    {"\x1bOF", kEnd},     {"\x1b[5~", kPgUp}, {"\x1b[6~", kPgDn},
    {"\x1b[2~", kInsert}, {"\x1b[3~", kDelete}, {"\x1bOP", F(1)},   {"\x1bOQ", F(2)},
    {"\x1bOR", F(3)},     {"\x1bOS", F(4)},     {"\x1b[15~", F(5)}, {"\x1b[17~", F(6)},
    {"\x1b[18~", F(7)},   {"\x1b[19~", F(8)},   {"\x1b[20~", F(9)}, {"\x1b[21~", F(10)},
    {"\x1b[23~", F(11)},  {"\x1b[24~", F(12)},  {"\x1bOM", kEnter},
};
constexpr DescribedKey kLinuxKeys[] = {
    {"\x1b[A", kUp},      {"\x1b[B", kDown},    {"\x1b[C", kRight}, {"\x1b[D", kLeft},
    {"\x1b[1~", kHome},   {"\x1b[4~", kEnd},    {"\x1b[5~", kPgUp}, {"\x1b[6~", kPgDn},
    {"\x1b[2~", kInsert}, {"\x1b[3~", kDelete}, {"\x1b[[A", F(1)},  {"\x1b[[B", F(2)},
    {"\x1b[[C", F(3)},    {"\x1b[[D", F(4)},    {"\x1b[[E", F(5)},  {"\x1b[17~", F(6)},
    {"\x1b[18~", F(7)},   {"\x1b[19~", F(8)},   {"\x1b[20~", F(9)}, {"\x1b[21~", F(10)},
    {"\x1b[23~", F(11)},  {"\x1b[24~", F(12)},
};
constexpr DescribedKey kRxvtKeys[] = {
    {"\x1b[A", kUp},    {"\x1b[B", kDown},  {"\x1b[C", kRight}, {"\x1b[D", kLeft},
    {"\x1b[7~", kHome}, {"\x1b[8~", kEnd},  {"\x1b[11~", F(1)}, {"\x1b[12~", F(2)},
    {"\x1b[13~", F(3)}, {"\x1b[14~", F(4)}, {"\x1b[15~", F(5)}, {"\x1bOM", kEnter},
};
constexpr DescribedKey kBsdConsoleKeys[] = {
    {"\x1b[A", kUp},     {"\x1b[B", kDown}, {"\x1b[C", kRight}, {"\x1b[D", kLeft},
    {"\x1b[H", kHome},   {"\x1b[F", kEnd},  {"\x1b[I", kPgUp},  {"\x1b[G", kPgDn},
    {"\x1b[L", kInsert}, {"\x7f", kDelete}, {"\x1b[M", F(1)},   {"\x1b[N", F(2)},
    {"\x1b[O", F(3)},    {"\x1b[P", F(4)},  {"\x1b[Q", F(5)},   {"\x1b[R", F(6)},
    {"\x1b[S", F(7)},    {"\x1b[T", F(8)},  {"\x1b[U", F(9)},   {"\x1b[V", F(10)},
    {"\x1b[W", F(11)},   {"\x1b[X", F(12)},
};
constexpr DescribedKey kVt52Keys[] = {
    {"\x1b"
     "A",
     kUp},
    {"\x1b"
     "B",
     kDown},
    {"\x1b"
     "C",
     kRight},
    {"\x1b"
     "D",
     kLeft},
};

// One terminal's key strings.
struct Profile {
  const DescribedKey* keys;
  std::size_t count;
};
constexpr std::array<Profile, 5> kProfiles = {{
    {kXtermKeys, std::size(kXtermKeys)},
    {kLinuxKeys, std::size(kLinuxKeys)},
    {kRxvtKeys, std::size(kRxvtKeys)},
    {kBsdConsoleKeys, std::size(kBsdConsoleKeys)},
    {kVt52Keys, std::size(kVt52Keys)},
}};

// The keys a made-up key string may stand for: the extended keys and keypad Enter.
KeyEvent DescribedKeyOf(std::uint8_t choice) {
  const std::size_t n = choice % (kExtendedScans.size() + 1);
  return n < kExtendedScans.size() ? Extended(kExtendedScans[n]) : kEnter;
}

// The key strings as the parser keeps them: strings it ignores left out, and a string given
// twice standing for the key given last.
struct KeyModel {
  std::vector<console::TerminalKey> keys;
  bool made_up = false;  // some strings came from the input rather than a real terminal
  bool mouse = false;    // mouse reports are on

  // Adds a string as AddTerminalKey does.
  void Add(std::string_view bytes, KeyEvent key) {
    if (bytes.size() < 2 || bytes[0] != '\x1b' || bytes.size() > kMaxKeyString) return;
    for (console::TerminalKey& known : keys) {
      if (known.sequence == bytes) {
        known.event = key;
        return;
      }
    }
    keys.push_back({std::string(bytes), key});
  }
};

// A complete key sequence the case may send, with the key it stands for: a mouse report may
// stand for nothing, when it reports what the parser drops.
struct Sequence {
  std::string bytes;
  KeyEvent key;
  bool gives_key = true;
  bool mouse_report = false;
};

// The start of the old form of mouse report, which takes the next three bytes raw.
constexpr std::string_view kX10Start = "\x1b[M";

// The button codes and coordinates the mouse reports are made from: the ones kept (a press, the
// wheel's steps), releases, motion, other buttons and modifier keys; the edges of what each form
// can carry and of what the parser takes.
constexpr int kMouseButtons[] = {0, 1, 2, 3, 4, 8, 16, 32, 35, 64, 65, 66, 67, 80, 128};
constexpr int kMouseCoordinates[] = {0, 1, 223, 224, 32767, 32768, 99999};

// The event a report of a button code at a cell stands for, when it stands for one: a press of
// the left button and the wheel's two steps, with no modifier key, at a cell 1..32767 each way.
bool MouseEventOf(int button, int x, int y, KeyEvent& key) {
  using MouseKind = console::MouseEvent::Kind;
  if (x < 1 || y < 1 || x > kMaxMouseCoordinate || y > kMaxMouseCoordinate) return false;
  MouseKind kind = MouseKind::kPress;
  if (button == 64) {
    kind = MouseKind::kWheelUp;
  } else if (button == 65) {
    kind = MouseKind::kWheelDown;
  } else if (button != 0) {
    return false;
  }
  key = {KeyEvent::Kind::kMouse, static_cast<std::uint8_t>(kind), static_cast<std::int16_t>(x),
         static_cast<std::int16_t>(y)};
  return true;
}

// A mouse report made from the input: the SGR form CSI < b ; x ; y M (a press) or m (a
// release), whole or with a field malformed, or the old form CSI M and three raw bytes, each its
// value plus 32 (any byte at all).
Sequence MouseReport(InputReader& in) {
  const std::uint8_t form = in.Byte();
  Sequence report;
  report.mouse_report = true;
  if (form & 1) {
    const std::string raw = {static_cast<char>(in.Byte()), static_cast<char>(in.Byte()),
                             static_cast<char>(in.Byte())};
    report.bytes = std::string(kX10Start) + raw;
    const auto value = [&raw](int k) { return static_cast<std::uint8_t>(raw[k]) - 32; };
    report.gives_key = MouseEventOf(value(0), value(1), value(2), report.key);
    return report;
  }
  const int button = kMouseButtons[in.Byte() % std::size(kMouseButtons)];
  const int x = kMouseCoordinates[in.Byte() % std::size(kMouseCoordinates)];
  const int y = kMouseCoordinates[in.Byte() % std::size(kMouseCoordinates)];
  const bool press = (form & 2) == 0;
  std::string fields[3] = {std::to_string(button), std::to_string(x), std::to_string(y)};
  std::string tail;
  bool malformed = true;
  switch ((form >> 2) % 8) {
    case 0:  // a field left empty
      fields[(form & 0x20) != 0 ? 2 : 0].clear();
      break;
    case 1:  // a field too many
      tail = ";1";
      break;
    case 2:  // a field too few
      fields[2].clear();
      break;
    case 3:  // another parameter byte in a field
      fields[1] += ':';
      break;
    case 4:  // an intermediate byte before the final one
      tail = " ";
      break;
    default:  // whole, leading zeros in some
      if (form & 0x20) fields[1] = "00" + fields[1];
      malformed = false;
      break;
  }
  report.bytes = "\x1b[<" + fields[0] + ";" + fields[1] + ";" + fields[2];
  if ((form >> 2) % 8 == 2) report.bytes.resize(report.bytes.size() - 1);  // no third field
  report.bytes += tail;
  report.bytes += press ? 'M' : 'm';
  report.gives_key = !malformed && press && MouseEventOf(button, x, y, report.key);
  return report;
}

// The sequence a choice names: a common form, modified or not, or one of the key strings.
Sequence ChooseSequence(const KeyModel& model, std::uint8_t choice, std::uint8_t modifier) {
  const std::size_t forms = std::size(kCommonForms);
  const std::size_t n = choice % (forms + model.keys.size());
  if (n >= forms) return {model.keys[n - forms].sequence, model.keys[n - forms].event};
  const KnownForm& form = kCommonForms[n];
  std::string bytes = form.bytes;
  // Modifiers 2..8: Shift, Alt, Ctrl and their mixes; a choice of 0 sends the plain form.
  if (modifier != 0 && form.modifier != ModifierPlace::kNone) {
    const char m = static_cast<char>('2' + modifier % 7);
    const std::size_t final_at = bytes.size() - 1;
    switch (form.modifier) {
      case ModifierPlace::kCsiLetter:
        bytes.insert(final_at, std::string("1;") + m);
        break;
      case ModifierPlace::kTilde:
        bytes.insert(final_at, std::string(";") + m);
        break;
      case ModifierPlace::kSs3:
        bytes.insert(final_at, 1, m);
        break;
      case ModifierPlace::kNone:
        break;
    }
  }
  KeyEvent key = form.key;
  for (const console::TerminalKey& known : model.keys) {
    if (known.sequence == bytes) key = known.event;  // the description wins
  }
  return {bytes, key};
}

// True when the key a sequence stands for is certain: every key string comes from a real
// terminal's table and none is a proper prefix or extension of the sequence (a longer string
// would make the parser wait, a shorter one would end the sequence early). With mouse reports
// on, CSI M always begins one: a key string that starts with it gives no key, and is no rival
// of a report.
bool KeyIsCertain(const KeyModel& model, const Sequence& sequence) {
  if (model.made_up) return false;
  const std::string& bytes = sequence.bytes;
  const auto begins_report = [&model](std::string_view s) {
    return model.mouse && s.substr(0, kX10Start.size()) == kX10Start;
  };
  if (!sequence.mouse_report && begins_report(bytes)) return false;
  for (const console::TerminalKey& known : model.keys) {
    const std::string& s = known.sequence;
    if (s == bytes || begins_report(s)) continue;
    if (s.size() < bytes.size() ? bytes.compare(0, s.size(), s) == 0
                                : s.compare(0, bytes.size(), bytes) == 0) {
      return false;
    }
  }
  return true;
}

// One step of the stream as the parser saw it: bytes read together, or a time-up.
struct Step {
  bool timeout = false;
  std::string bytes;
};

// Runs the steps through a fresh parser with the model's keys, either with the bytes between
// two time-ups in one read or with one byte per read.
std::vector<KeyEvent> Replay(const KeyModel& model, const std::vector<Step>& steps, bool bytewise) {
  KeyParser parser;
  for (const console::TerminalKey& key : model.keys)
    console::AddTerminalKey(parser, key.sequence, key.event);
  console::SetMouseReports(parser, model.mouse);
  std::vector<KeyEvent> keys;
  std::string pending;
  auto flush = [&] {
    console::FeedKeyBytes(parser, pending, keys);
    pending.clear();
  };
  for (const Step& step : steps) {
    if (step.timeout) {
      flush();
      console::KeyTimeout(parser, keys);
    } else if (bytewise) {
      for (const char c : step.bytes)
        console::FeedKeyBytes(parser, std::string_view(&c, 1), keys);
    } else {
      pending += step.bytes;
    }
  }
  flush();
  return keys;
}

// The whole run: the parser fed step by step, each step's keys checked as it goes.
class KeyRun {
 public:
  KeyRun(const KeyModel& model, std::ostringstream& report) : model_(model), report_(report) {
    for (const console::TerminalKey& key : model.keys)
      console::AddTerminalKey(parser_, key.sequence, key.event);
    console::SetMouseReports(parser_, model.mouse);
  }

  // Feeds bytes as one read.
  void Feed(std::string_view bytes) {
    const std::size_t before = keys_.size();
    console::FeedKeyBytes(parser_, bytes, keys_);
    steps_.push_back({false, std::string(bytes)});
    Checked(before, Quoted(bytes));
  }

  // Sends the time-up event; nothing may be left waiting after it.
  void Timeout() {
    const std::size_t before = keys_.size();
    console::KeyTimeout(parser_, keys_);
    steps_.push_back({true, {}});
    Checked(before, "the time-up");
    if (console::KeyParserWaiting(parser_)) Fail(report_, "the parser still waits after a time-up");
  }

  // Sends a complete sequence in reads split where the mask's bits say, and checks that it
  // gives its key (or nothing) after whatever the bytes before it give at a time-up. An old-form
  // mouse report begun before takes the sequence's first bytes raw: nothing is certain then.
  void FeedSequence(const Sequence& sequence, std::uint8_t split_mask) {
    const bool certain = KeyIsCertain(model_, sequence) && !parser_.in_x10;
    std::vector<KeyEvent> expected;
    if (certain) {
      KeyParser before = parser_;  // what was pending would have ended at a time-up
      console::KeyTimeout(before, expected);
      if (sequence.gives_key) expected.push_back(sequence.key);
    }
    const std::size_t first = keys_.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i < sequence.bytes.size(); ++i) {
      const bool last = i + 1 == sequence.bytes.size();
      if (last || (split_mask >> (i % 8)) & 1) {
        Feed(std::string_view(sequence.bytes).substr(start, i + 1 - start));
        start = i + 1;
      }
    }
    if (!certain) return;
    const std::vector<KeyEvent> got(keys_.begin() + static_cast<std::ptrdiff_t>(first),
                                    keys_.end());
    if (got.size() != expected.size() ||
        !std::equal(got.begin(), got.end(), expected.begin(), SameKey)) {
      Fail(report_, "the sequence " + Quoted(sequence.bytes) + " gave keys \"" + DescribeKeys(got) +
                        "\", not \"" + DescribeKeys(expected) + "\"");
    }
    if (console::KeyParserWaiting(parser_))
      Fail(report_, "the parser still waits after the sequence " + Quoted(sequence.bytes));
  }

  // Sends the start of a mouse report, then the time-up, which drops it: the bytes before it
  // give at the time-up what they would have given, and the report nothing (a lone Esc is the
  // Esc key).
  void FeedCutReport(const Sequence& report, std::size_t length) {
    const std::string_view cut = std::string_view(report.bytes).substr(0, length);
    const bool certain = !model_.made_up && !parser_.in_x10;
    std::vector<KeyEvent> expected;
    KeyParser before = parser_;
    console::KeyTimeout(before, expected);
    if (cut == "\x1b") expected.push_back(Char(0x1B));
    const std::size_t first = keys_.size();
    Feed(cut);
    Timeout();
    if (!certain) return;
    const std::vector<KeyEvent> got(keys_.begin() + static_cast<std::ptrdiff_t>(first),
                                    keys_.end());
    if (got.size() != expected.size() ||
        !std::equal(got.begin(), got.end(), expected.begin(), SameKey)) {
      Fail(report_, "the report cut to " + Quoted(cut) + " and a time-up gave keys \"" +
                        DescribeKeys(got) + "\", not \"" + DescribeKeys(expected) + "\"");
    }
  }

  // Checks that the keys do not depend on how the bytes were split across reads.
  void CheckSplits() {
    for (const bool bytewise : {false, true}) {
      const std::vector<KeyEvent> again = Replay(model_, steps_, bytewise);
      if (again.size() != keys_.size() ||
          !std::equal(again.begin(), again.end(), keys_.begin(), SameKey)) {
        Fail(report_, std::string("read ") + (bytewise ? "a byte at a time" : "in one piece") +
                          ", the bytes gave \"" + DescribeKeys(again) + "\", not \"" +
                          DescribeKeys(keys_) + "\"");
      }
    }
  }

 private:
  // Checks the keys a step added and what the parser holds after it.
  void Checked(std::size_t before, const std::string& what) {
    for (std::size_t i = before; i < keys_.size(); ++i) {
      if (!InKeySet(keys_[i], model_.mouse))
        Fail(report_, what + " gave a key the console does not know: " + DescribeKeys({keys_[i]}));
    }
    if (parser_.pending.size() > kMaxKeyString) {
      Fail(report_, "after " + what + " the parser holds " +
                        std::to_string(parser_.pending.size()) + " bytes");
    }
  }

  const KeyModel& model_;
  std::ostringstream& report_;
  KeyParser parser_;
  std::vector<KeyEvent> keys_;  // every key so far, in order
  std::vector<Step> steps_;
};

}  // namespace

std::string CheckKeys(const std::uint8_t* data, std::size_t size) {
  InputReader in{data, size};
  std::ostringstream report;

  // The first byte: which real terminals' key strings are added (bits 0-4), in table order,
  // how many made-up strings follow them (bits 5-6), and whether mouse reports are on (bit 7).
  const std::uint8_t head = in.Byte();
  KeyModel model;
  model.mouse = (head & 0x80) != 0;
  for (std::size_t p = 0; p < kProfiles.size(); ++p) {
    if (((head >> p) & 1) == 0) continue;
    for (std::size_t k = 0; k < kProfiles[p].count; ++k)
      model.Add(kProfiles[p].keys[k].bytes, kProfiles[p].keys[k].key);
  }
  const int made_up = (head >> 5) & 3;
  for (int i = 0; i < made_up; ++i) {
    const std::string bytes = in.Bytes(in.Byte() % 40);
    model.Add(bytes, DescribedKeyOf(in.Byte()));
    model.made_up = true;
  }

  // Then the steps, each chosen by one byte: its low two bits the kind, the rest a length.
  // With mouse reports on, a sequence whose choice byte has its top bit set is a mouse report.
  KeyRun run(model, report);
  for (std::size_t n = 0; n < kMaxOperations && in.More(); ++n) {
    const std::uint8_t op = in.Byte();
    switch (op & 3) {
      case 0:  // raw bytes in one read
        run.Feed(in.Bytes(1 + (op >> 2)));
        break;
      case 1:  // the Esc delay passes
        run.Timeout();
        break;
      case 2: {  // a complete known sequence or mouse report, split across reads
        const std::uint8_t choice = in.Byte();
        if (model.mouse && (choice & 0x80) != 0) {
          const Sequence report = MouseReport(in);
          run.FeedSequence(report, in.Byte());
          break;
        }
        const std::uint8_t modifier = in.Byte();
        run.FeedSequence(ChooseSequence(model, choice, modifier), in.Byte());
        break;
      }
      case 3: {  // the start of a known sequence, cut short; a mouse report's, then a time-up
        const std::uint8_t choice = in.Byte();
        if (model.mouse && (choice & 0x80) != 0) {
          const Sequence report = MouseReport(in);
          run.FeedCutReport(report, 1 + (op >> 2) % (report.bytes.size() - 1));
          break;
        }
        const std::uint8_t modifier = in.Byte();
        const Sequence sequence = ChooseSequence(model, choice, modifier);
        run.Feed(std::string_view(sequence.bytes)
                     .substr(0, 1 + (op >> 2) % (sequence.bytes.size() - 1)));
        break;
      }
    }
  }
  run.CheckSplits();
  return report.str();
}

}  // namespace fuzz_check
