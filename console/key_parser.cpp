// The key parser: ordinary keys, UTF-8 characters, escape sequences in their common CSI and SS3
// forms or as the terminal's own description gives them, and mouse reports.
#include "console/key_parser.h"

#include "dos/code_page.h"

namespace console {

namespace {

constexpr char kEsc = '\x1b';

// The longest escape sequence kept; a longer one is dropped whole.
constexpr std::size_t kMaxKeySequence = 32;

// A key event for an ordinary character.
KeyEvent CharKey(std::uint8_t code) {
  return {KeyEvent::Kind::kChar, code};
}
// A key event for an extended key.
KeyEvent ExtendedKey(std::uint8_t scan) {
  return {KeyEvent::Kind::kExtended, scan};
}

// Scan codes of the keys sent as CSI number ~, by number; 0 where no key has that number.
constexpr std::uint8_t kTildeKeys[25] = {
    0,         kScanHome, kScanInsert, kScanDelete, kScanEnd, kScanPgUp, kScanPgDn,  // 0-6
    kScanHome, kScanEnd,  0,           0,                                            // 7-10
    kScanF1,   kScanF2,   kScanF3,     kScanF4,     kScanF5,                         // 11-15
    0,         kScanF6,   kScanF7,     kScanF8,     kScanF9,  kScanF10,              // 16-21
    0,         kScanF11,  kScanF12,                                                  // 22-24
};

// The scan code of a CSI or SS3 sequence's final letter, or 0 when the letter names no key.
std::uint8_t ScanOfFinalLetter(char final) {
  switch (final) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
      return kScanF1;
    case 'Q':
      return kScanF2;
    case 'R':
      return kScanF3;
    case 'S':
      return kScanF4;
    default:
      return 0;
  }
}

// The largest cell coordinate a mouse report may give.
constexpr int kMaxMouseCoordinate = 32767;

// A mouse event at a terminal cell.
KeyEvent MouseKey(MouseEvent::Kind kind, int x, int y) {
  return {KeyEvent::Kind::kMouse, static_cast<std::uint8_t>(kind), static_cast<std::int16_t>(x),
          static_cast<std::int16_t>(y)};
}

// Makes the mouse event of a report's button code and cell: a left-button press and the wheel's
// two steps, each without modifier keys; false for every other code (releases, motion, other
// buttons, modifiers) and for a cell outside 1..kMaxMouseCoordinate.
bool MouseEventOf(int button, int x, int y, KeyEvent& key) {
  if (x < 1 || y < 1 || x > kMaxMouseCoordinate || y > kMaxMouseCoordinate) return false;
  switch (button) {
    case 0:
      key = MouseKey(MouseEvent::Kind::kPress, x, y);
      return true;
    case 64:
      key = MouseKey(MouseEvent::Kind::kWheelUp, x, y);
      return true;
    case 65:
      key = MouseKey(MouseEvent::Kind::kWheelDown, x, y);
      return true;
    default:
      return false;
  }
}

// Decodes a complete SGR mouse report, CSI < button ; x ; y followed by M for a press (or a
// wheel step) or m for a release; false for a report of nothing kept and for anything malformed.
bool DecodeSgrMouse(std::string_view seq, KeyEvent& key) {
  if (seq.size() < 4 || seq[2] != '<' || seq.back() != 'M') return false;
  int numbers[3] = {0, 0, 0};
  int count = 0;
  bool has_digit = false;
  for (char c : seq.substr(3, seq.size() - 4)) {
    if (c >= '0' && c <= '9') {
      numbers[count] = numbers[count] * 10 + (c - '0');
      if (numbers[count] > kMaxMouseCoordinate) return false;
      has_digit = true;
    } else if (c == ';' && has_digit && count < 2) {
      ++count;
      has_digit = false;
    } else {
      return false;
    }
  }
  if (count != 2 || !has_digit) return false;
  return MouseEventOf(numbers[0], numbers[1], numbers[2], key);
}

// True when the byte ends a CSI or SS3 sequence.
bool IsFinalByte(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}

// Notes a complete sequence that is one of the terminal's answers to the backend's queries:
// the report of mode 25 (CSI ? 25 ; Ps $ y) or of the device's attributes (CSI ? ... c). False
// for every other sequence.
bool NoteAnswer(KeyParser& p, std::string_view seq) {
  constexpr std::string_view kCursorReport = "\x1b[?25;";
  if (seq.size() == kCursorReport.size() + 3 &&
      seq.substr(0, kCursorReport.size()) == kCursorReport && seq[seq.size() - 2] == '$' &&
      seq.back() == 'y') {
    const char state = seq[kCursorReport.size()];
    if (state < '0' || state > '4') return false;
    p.cursor_report = state - '0';
    return true;
  }
  if (seq.size() >= 4 && seq[1] == '[' && seq[2] == '?' && seq.back() == 'c') {
    p.attributes_reported = true;
    return true;
  }
  return false;
}

// Decodes a complete CSI or SS3 sequence into a key; false for a sequence no key has.
bool DecodeSequence(std::string_view seq, KeyEvent& key) {
  const char introducer = seq[1];
  const char final = seq.back();
  if (introducer == '[' && seq.size() == 4 && seq[2] == '[') {
    // The Linux console's F1-F5: CSI [ A .. CSI [ E.
    if (final < 'A' || final > 'E') return false;
    constexpr std::uint8_t kLinuxFunctionKeys[] = {kScanF1, kScanF2, kScanF3, kScanF4, kScanF5};
    key = ExtendedKey(kLinuxFunctionKeys[final - 'A']);
    return true;
  }
  // Parameters: digits and ';' only. The first number names the key for '~'; a second one
  // gives the modifiers, which do not change the key.
  const std::string_view params = seq.substr(2, seq.size() - 3);
  int first = -1;
  bool in_first = true;
  for (char c : params) {
    if (c == ';') {
      in_first = false;
    } else if (c >= '0' && c <= '9') {
      if (in_first) first = (first < 0 ? 0 : first) * 10 + (c - '0');
      if (first > 1000) return false;
    } else {
      return false;  // private markers and intermediates: not a key
    }
  }
  if (introducer == 'O' && final == 'M') {
    key = CharKey(0x0D);  // keypad Enter
    return true;
  }
  if (introducer == '[' && final == '~') {
    if (first < 0 || first >= static_cast<int>(sizeof kTildeKeys) || kTildeKeys[first] == 0) {
      return false;
    }
    key = ExtendedKey(kTildeKeys[first]);
    return true;
  }
  if (introducer == '[' && final == 'Z') {
    key = ExtendedKey(kScanShiftTab);
    return true;
  }
  // A letter key has no number of its own: CSI 1;m X, or SS3 m X with the modifiers alone.
  const std::uint8_t scan = ScanOfFinalLetter(final);
  if (scan == 0 || (introducer == '[' && first > 1)) return false;
  key = ExtendedKey(scan);
  return true;
}

// Starts on a byte with nothing pending.
void StartByte(KeyParser& p, unsigned char b, std::vector<KeyEvent>& out) {
  if (b == 0x1B) {
    p.pending.assign(1, kEsc);
  } else if (b == 0x0D || b == 0x0A) {
    out.push_back(CharKey(0x0D));
  } else if (b == 0x7F || b == 0x08) {
    out.push_back(CharKey(0x08));
  } else if (b == 0x00) {
    out.push_back(ExtendedKey(kScanCtrlAt));
  } else if (b < 0x7F) {
    out.push_back(CharKey(b));  // printable ASCII, Tab and the other control keys
  } else if (b >= 0xC2 && b <= 0xF4) {
    p.in_utf8 = true;
    p.utf8_length = b < 0xE0 ? 2 : (b < 0xF0 ? 3 : 4);
    p.pending.assign(1, static_cast<char>(b));
  }
  // Anything else (a stray continuation byte, an invalid lead byte) is dropped.
}

// Continues a UTF-8 character.
void ContinueUtf8(KeyParser& p, unsigned char b, std::vector<KeyEvent>& out) {
  if ((b & 0xC0) != 0x80) {
    ResetKeyParser(p);  // the character broke off: drop it
    StartByte(p, b, out);
    return;
  }
  p.pending.push_back(static_cast<char>(b));
  if (p.pending.size() < p.utf8_length) return;
  char32_t code_point = 0;
  const std::size_t used = dos::DecodeUtf8(reinterpret_cast<const std::uint8_t*>(p.pending.data()),
                                           p.pending.size(), code_point);
  ResetKeyParser(p);
  // Only the code page's characters 80h-FFh arrive as keys; a malformed character and one the
  // code page lacks are dropped.
  const std::uint8_t byte = used != 0 ? dos::Cp437CharacterOf(code_point) : 0;
  if (byte != 0) out.push_back(CharKey(byte));
}

// Continues an old-form mouse report, CSI M and three raw bytes (button, column, row, each sent
// as 32 more than its value), which may be any bytes at all.
void ContinueX10Mouse(KeyParser& p, unsigned char b, std::vector<KeyEvent>& out) {
  p.pending.push_back(static_cast<char>(b));
  if (p.pending.size() < 6) return;
  const auto value = [&p](std::size_t i) { return static_cast<unsigned char>(p.pending[i]) - 32; };
  KeyEvent key;
  if (MouseEventOf(value(3), value(4), value(5), key)) out.push_back(key);
  ResetKeyParser(p);
}

// Continues an escape sequence with its next byte.
void ContinueSequence(KeyParser& p, unsigned char b, std::vector<KeyEvent>& out) {
  p.pending.push_back(static_cast<char>(b));
  const std::string_view seq = p.pending;

  // With mouse reports on, CSI M begins one: its three bytes follow raw.
  if (p.mouse && seq == "\x1b[M") {
    p.in_x10 = true;
    return;
  }

  // The terminal's own key strings come first, so that its description wins over the
  // built-in forms.
  bool is_prefix = false;
  for (const TerminalKey& key : p.terminal_keys) {
    if (key.sequence == seq) {
      out.push_back(key.event);
      ResetKeyParser(p);
      return;
    }
    if (key.sequence.size() > seq.size() && key.sequence.compare(0, seq.size(), seq) == 0) {
      is_prefix = true;
    }
  }
  if (is_prefix) return;

  const char introducer = seq[1];
  if (introducer != '[' && introducer != 'O') {
    // Esc followed by something that starts no sequence: the Esc key, then that key.
    out.push_back(CharKey(0x1B));
    ResetKeyParser(p);
    StartByte(p, b, out);
    return;
  }
  if (seq.size() == 2) return;
  const bool linux_function_key = introducer == '[' && seq[2] == '[';
  if (linux_function_key && seq.size() == 3) return;
  if (IsFinalByte(b) && (seq.size() > 3 || !linux_function_key)) {
    KeyEvent key;
    const bool decoded =
        p.mouse && seq[2] == '<' ? DecodeSgrMouse(seq, key) : DecodeSequence(seq, key);
    if (decoded) {
      out.push_back(key);
    } else {
      NoteAnswer(p, seq);
    }
    ResetKeyParser(p);  // a sequence no key has is swallowed whole
    return;
  }
  if (b >= 0x20 && b <= 0x3F && !linux_function_key) {
    if (seq.size() >= kMaxKeySequence) {
      ResetKeyParser(p);
      p.discarding = true;
    }
    return;
  }
  // A byte that cannot be part of a sequence breaks it off: drop what came, start anew.
  ResetKeyParser(p);
  StartByte(p, b, out);
}

// Feeds one byte to whatever is pending: an overlong sequence being dropped, a UTF-8
// character, an escape sequence, or nothing.
void FeedByte(KeyParser& p, unsigned char b, std::vector<KeyEvent>& out) {
  if (p.discarding) {
    if (IsFinalByte(b)) {
      p.discarding = false;
    } else if (b < 0x20 || b > 0x3F) {
      p.discarding = false;
      StartByte(p, b, out);
    }
    return;
  }
  if (p.in_x10) {
    ContinueX10Mouse(p, b, out);
  } else if (p.in_utf8) {
    ContinueUtf8(p, b, out);
  } else if (!p.pending.empty()) {
    ContinueSequence(p, b, out);
  } else {
    StartByte(p, b, out);
  }
}

}  // namespace

void ResetKeyParser(KeyParser& parser) {
  parser.pending.clear();
  parser.in_utf8 = false;
  parser.utf8_length = 0;
  parser.discarding = false;
  parser.in_x10 = false;
}

void SetMouseReports(KeyParser& parser, bool on) {
  parser.mouse = on;
}

void AddTerminalKey(KeyParser& parser, std::string_view sequence, KeyEvent event) {
  if (sequence.size() < 2 || sequence[0] != kEsc || sequence.size() > kMaxKeySequence) return;
  for (TerminalKey& key : parser.terminal_keys) {
    if (key.sequence == sequence) {
      key.event = event;
      return;
    }
  }
  parser.terminal_keys.push_back({std::string(sequence), event});
}

void FeedKeyBytes(KeyParser& parser, std::string_view bytes, std::vector<KeyEvent>& out) {
  for (char c : bytes)
    FeedByte(parser, static_cast<unsigned char>(c), out);
}

void KeyTimeout(KeyParser& parser, std::vector<KeyEvent>& out) {
  if (!parser.in_utf8 && parser.pending.size() == 1) out.push_back(CharKey(0x1B));
  ResetKeyParser(parser);
}

bool KeyParserWaiting(const KeyParser& parser) {
  return !parser.pending.empty() || parser.discarding;
}

}  // namespace console
