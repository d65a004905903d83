// The terminal backend's key intake: the terminal's bytes taken in whenever the program looks,
// decoded by the key parser, mouse events placed on the screen (a second press soon after
// on the same cell is a double press), a lone Esc told apart from a sequence by its delay, and
// the keys kept in the PC's 15-key buffer until the program asks for them.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/renderer_internal.h"
#include "console/terminal_internal.h"
#include "dos/dos.h"

namespace console {

namespace {

// The longest time between two presses on one cell that makes the second a double press.
constexpr std::int64_t kDoublePressMs = 400;

// Drains the self-pipe.
void DrainWakeUps() {
  char bytes[64];
  while (read(terminal.wake_read_fd, bytes, sizeof bytes) > 0) {
  }
}

// True while the terminal is too small to show the screen (the notice asks to enlarge it).
bool TerminalTooSmall() {
  return IsTooSmall(terminal.renderer, terminal.renderer.terminal_rows,
                    terminal.renderer.terminal_columns);
}

// True when an Esc waits in the buffer.
bool EscWaits() {
  const KeyBuffer& buffer = terminal.buffer;
  for (std::size_t i = 0; i < buffer.count; ++i) {
    const KeyEvent& key = buffer.keys[(buffer.first + i) % buffer.keys.size()];
    if (key.kind == KeyEvent::Kind::kChar && key.code == 0x1B) return true;
  }
  return false;
}

// Puts the mouse events among decoded keys onto the screen shown, as they arrived at now_ms:
// the terminal's cell less the screen's offset; an event outside the screen, or while the
// terminal is too small to show it, is dropped. A press on the cell of the single press before
// it, within the double-press time, becomes a double press, which ends the pair: a third
// press is a single one again.
void PlaceMouseEvents(std::vector<KeyEvent>& keys, std::int64_t now_ms) {
  std::size_t kept = 0;
  for (KeyEvent key : keys) {
    if (key.kind == KeyEvent::Kind::kMouse) {
      const int x = key.x - terminal.renderer.offset_column;
      const int y = key.y - terminal.renderer.offset_row;
      const Renderer& shown = terminal.renderer;
      if (TerminalTooSmall() || x < 1 || x > shown.screen_columns || y < 1 ||
          y > shown.screen_rows) {
        continue;
      }
      key.x = static_cast<std::int16_t>(x);
      key.y = static_cast<std::int16_t>(y);
      if (key.code == static_cast<std::uint8_t>(MouseEvent::Kind::kPress)) {
        LastPress& last = terminal.last_press;
        const bool second = last.armed && last.x == key.x && last.y == key.y &&
                            now_ms - last.at_ms <= kDoublePressMs;
        if (second) key.code = static_cast<std::uint8_t>(MouseEvent::Kind::kDoublePress);
        last = LastPress{!second, now_ms, key.x, key.y};
      }
    }
    keys[kept++] = key;
  }
  keys.resize(kept);
}

// Files decoded keys in the buffer; those that find it full are dropped.
void FileKeys(std::vector<KeyEvent>& keys) {
  KeyBuffer& buffer = terminal.buffer;
  for (const KeyEvent& key : keys) {
    if (buffer.count == buffer.keys.size()) continue;
    buffer.keys[(buffer.first + buffer.count) % buffer.keys.size()] = key;
    ++buffer.count;
  }
  keys.clear();
}

// Hands the terminal's answers that the parser noted to the renderer.
void TakeAnswers() {
  KeyParser& parser = terminal.parser;
  if (parser.cursor_report < 0 && !parser.attributes_reported) return;
  NoteTerminalAnswers(terminal.renderer, parser.cursor_report, parser.attributes_reported);
  parser.cursor_report = -1;
  parser.attributes_reported = false;
}

// Acts on the interrupt character among bytes read, where it is read as the break key: as the
// terminal does before it sends SIGINT, the keys typed before it are dropped, those waiting and
// those begun; the break is then noted as the SIGINT handler notes it. Returns where the bytes
// to take in start: after the last interrupt character, or 0 when there is none.
std::size_t TakeBreakBytes(const char* bytes, std::size_t length) {
  if (terminal.break_byte < 0) return 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(bytes[i]) == terminal.break_byte) start = i + 1;
  }
  if (start == 0) return 0;
  terminal.buffer = KeyBuffer{};
  terminal.decoded.clear();
  ResetKeyParser(terminal.parser);
  NoteBreak();
  terminal.break_pending = 1;
  return start;
}

// Reads every byte the terminal has ready, without waiting, and files the keys they complete.
// Keys are taken in as soon as the program looks (before every key is handed out, and all
// through a pause), so a key is dropped when it arrives at a full buffer, as on the PC, not
// when it would be read. A terminal that has gone away ends the program.
void PullKeys() {
  TakeTerminalBack();
  for (;;) {
    char bytes[256];
    const ssize_t n = read(terminal.tty_fd, bytes, sizeof bytes);
    if (n > 0) {
      const std::int64_t now_ms = NowMs();
      const std::size_t length = static_cast<std::size_t>(n);
      const std::size_t start = TakeBreakBytes(bytes, length);
      FeedKeyBytes(terminal.parser, std::string_view(bytes + start, length - start),
                   terminal.decoded);
      TakeAnswers();
      PlaceMouseEvents(terminal.decoded, now_ms);
      FileKeys(terminal.decoded);
      terminal.last_byte_ms = now_ms;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    EndForLostTerminal();
  }
}

// Milliseconds until a sequence begun in the parser counts as finished (a lone Esc), or -1
// when nothing is pending.
int EscTimeoutMs() {
  if (!KeyParserWaiting(terminal.parser)) return -1;
  const std::int64_t left = terminal.last_byte_ms + terminal.esc_delay_ms - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the terminal's bytes or a signal's wake-up for at most timeout_ms (-1: no limit),
// takes in what came, and ends a sequence whose Esc delay has run out.
void WaitForInput(int timeout_ms) {
  const int esc_ms = EscTimeoutMs();
  if (esc_ms >= 0 && (timeout_ms < 0 || esc_ms < timeout_ms)) timeout_ms = esc_ms;
  pollfd fds[2] = {{terminal.tty_fd, POLLIN, 0}, {terminal.wake_read_fd, POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  if (ready > 0 && fds[1].revents != 0) DrainWakeUps();
  if (ready > 0 && fds[0].revents != 0) PullKeys();
  if (EscTimeoutMs() == 0) {
    KeyTimeout(terminal.parser, terminal.decoded);
    FileKeys(terminal.decoded);
  }
}

}  // namespace

KeyEvent WaitKey() {
  for (;;) {
    if (terminal.break_pending) {
      terminal.break_pending = 0;
      return {KeyEvent::Kind::kBreak, 0};
    }
    PullKeys();
    if (terminal.break_pending) continue;  // read as a key (break_as_key)
    const bool noted = terminal.resize_pending || terminal.resume_pending;
    // A followed resize goes to the program first, which draws its new layout in one update.
    KeyEvent resize;
    if (FollowedResize(resize, true)) return resize;
    if (noted) {
      if (!Present()) dos::RunError(dos::kErrorWriteFault);
    }
    KeyBuffer& buffer = terminal.buffer;
    if (TerminalTooSmall() && terminal.too_small_esc_exit_code >= 0 && EscWaits()) {
      dos::Halt(terminal.too_small_esc_exit_code);
    }
    if (buffer.count > 0 && !TerminalTooSmall()) {
      const KeyEvent key = buffer.keys[buffer.first];
      buffer.first = (buffer.first + 1) % buffer.keys.size();
      --buffer.count;
      return key;
    }
    WaitForInput(-1);
  }
}

// A lone Esc whose delay has run out by now counts as typed, as WaitForInput would count it.
bool KeyReady() {
  if (terminal.break_pending) return true;
  PullKeys();
  KeyEvent resize;
  if (FollowedResize(resize, false)) return true;
  if (EscTimeoutMs() == 0) {
    KeyTimeout(terminal.parser, terminal.decoded);
    FileKeys(terminal.decoded);
  }
  return terminal.buffer.count > 0 && !TerminalTooSmall();
}

// The answers the terminal owes are read and taken in; keys among them are dropped.
void AwaitAnswers(int ms) {
  const std::int64_t deadline = NowMs() + ms;
  while (terminal.renderer.answers_awaited) {
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) return;
    pollfd fd = {terminal.tty_fd, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) < 0 && errno != EINTR) return;
    char bytes[256];
    const ssize_t n = read(terminal.tty_fd, bytes, sizeof bytes);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return;
    FeedKeyBytes(terminal.parser, std::string_view(bytes, static_cast<std::size_t>(n)),
                 terminal.decoded);
    terminal.decoded.clear();
    TakeAnswers();
  }
}

void DiscardTypeahead() {
  tcflush(terminal.tty_fd, TCIFLUSH);
  terminal.buffer = KeyBuffer{};
  terminal.decoded.clear();
  ResetKeyParser(terminal.parser);
  terminal.break_pending = 0;
  terminal.ending_by_break = true;  // the console ends the program once "^C" is shown
}

void Sleep(int ms) {
  if (ms <= 0) return;
  const std::int64_t deadline = NowMs() + ms;
  for (std::int64_t left = ms; left > 0; left = deadline - NowMs()) {
    WaitForInput(static_cast<int>(left));
  }
}

}  // namespace console
