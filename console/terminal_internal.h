// What the terminal backend's files share: the backend's record, the times it waits, and the
// routines they call in one another. The files are the start and the updates (terminal.cpp),
// the signal handlers and the hand-back (terminal_hand_back.cpp), the key intake
// (terminal_keys.cpp), and what the environment tells about the terminal
// (terminal_description.cpp). Private to the console: only console/ and its tests include this
// header, and it is not installed.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/key_parser.h"
#include "console/renderer.h"
#include "console/terminal.h"

namespace console {

// The longest the hand-back waits for a terminal that has stopped reading, in milliseconds:
// the modes are restored first, and the bytes that show the cursor and reset the colours are
// given up after this, so that a stalled terminal can never keep the program from ending.
inline constexpr int kHandBackWriteMs = 100;
// The longest the last update before the hand-back may wait for the terminal.
inline constexpr int kFinalUpdateMs = 1000;
// The longest the hand-back waits for the terminal's answers to the query about its cursor (a
// terminal over a slow link may take a while; one that answers nothing at all costs this once).
inline constexpr int kAnswerWaitMs = 300;

// The keys that wait unread, in arrival order: at most the PC keyboard buffer's 15 keystrokes
// (an extended key counts once); a key that finds the buffer full is dropped.
struct KeyBuffer {
  std::array<KeyEvent, kKeyBufferKeys> keys{};
  std::size_t first = 0;  // index of the oldest key
  std::size_t count = 0;  // keys waiting, 0..kKeyBufferKeys
};

// The last single press of the left button, which a second press on its cell soon after makes
// a double press.
struct LastPress {
  bool armed = false;      // a single press waits for its second
  std::int64_t at_ms = 0;  // monotonic time it arrived
  std::int16_t x = 0;      // its cell on the screen, 1-based
  std::int16_t y = 0;
};

// The backend's record.
struct TerminalState {
  int tty_fd = -1;        // the controlling terminal, read and written
  termios saved_modes{};  // the modes found at start, restored at the end
  termios raw_modes{};    // the modes used while the program runs
  int wake_read_fd = -1;  // self-pipe: signal handlers write, WaitForInput polls
  int wake_write_fd = -1;
  const char* message_prefix = nullptr;  // begins the start's lines on standard error; or none
  int esc_delay_ms = kDefaultEscDelayMs;
  int too_small_esc_exit_code = -1;  // Esc's exit status while the notice shows; -1 none
  int break_byte = -1;  // the interrupt character read as the break key (break_as_key); -1 none
  Renderer renderer;    // what the terminal shows
  KeyParser parser;     // keys begun but not finished
  KeyBuffer buffer;     // keys decoded and not yet handed out
  std::vector<KeyEvent> decoded;             // keys one read completed, reused
  std::int64_t last_byte_ms = 0;             // monotonic time of the last bytes read
  LastPress last_press;                      // for telling a double press
  std::string frame;                         // the bytes of one update, reused
  volatile sig_atomic_t break_pending = 0;   // Ctrl-C came; WaitKey reports it
  bool ending_by_break = false;              // the break is being acted on: the program ends
  volatile sig_atomic_t resize_pending = 0;  // the terminal's size changed
  bool follow_terminal = false;              // the text mode takes the terminal's size
  bool follow_pending = false;  // follow_terminal: a size read since the program last learnt one
  volatile sig_atomic_t resume_pending = 0;  // continued after a stop: redraw in full
  volatile sig_atomic_t suspended = 0;       // handed back for a stop, raw mode to set again
  volatile sig_atomic_t raw_on = 0;  // the program set raw_modes and has not restored them since
  std::atomic<bool> handed_back{false};  // the final hand-back has run
};

// The backend's one record (defined in terminal.cpp).
extern TerminalState terminal;

// ---- The start and the updates (terminal.cpp) ------------------------------------------------

// Milliseconds on the monotonic clock. Async-signal-safe.
std::int64_t NowMs();
// Renders the update that brings the terminal up to date into the frame buffer; false when
// there is nothing to send.
bool RenderUpdate();
// Backend: brings the terminal up to date in one write.
bool Present();
// For a setup that follows the terminal: takes note of a resize or a resume, and when the text
// mode is to take another size since the program last learnt of one, puts the event that says
// so into event and returns true (dropping the note when take is set). False when there is
// nothing to report, and always without follow_terminal.
bool FollowedResize(KeyEvent& event, bool take);

// ---- The signal handlers and the hand-back (terminal_hand_back.cpp) -------------------------

// Writes all bytes to a descriptor that may be non-blocking, waiting while it is full; false
// when the write fails, or when the bytes are not all out by the deadline (a monotonic time
// in milliseconds; -1 waits as long as it takes). Without a deadline, hurry (when given) is
// asked whenever the descriptor is full: once it says yes, the rest gets kHandBackWriteMs at
// most. Async-signal-safe.
bool WriteInTime(int fd, const char* bytes, std::size_t length, std::int64_t deadline_ms,
                 bool (*hurry)() = nullptr);
// The terminal's size now (the terminfo header takes the names rows and columns), or 0x0 when
// it does not say. Async-signal-safe.
void TerminalSizeNow(int& height, int& width);
// True while the program's process group is the terminal's foreground group: the terminal is
// the program's to change. Async-signal-safe.
bool InForeground();
// After a stop's hand-back, sets raw mode again before the program next reads or draws. It runs
// outside the signal handlers, so that an ending signal that comes with the SIGCONT (as the
// shell's kill sends them to a stopped job) is acted on, not stopped in: continued in the
// background (bg), the change of modes stops the program with SIGTTOU until it is brought to the
// foreground, as every full-screen program stops there.
void TakeTerminalBack();
// Installs every handler of the backend. An ending signal that the program was started with
// ignored (as nohup leaves SIGHUP) stays ignored: it cannot end the program, so there is
// nothing to hand back for it.
void InstallHandlers();
// Puts every signal the backend has its handler on back to its default action and drops the
// alternate stack, for a start that failed half-way.
void UninstallHandlers();
// The terminal has gone away (its window closed, the line hung up): end at once, as a hangup.
[[noreturn]] void EndForLostTerminal();

// ---- The key intake (terminal_keys.cpp) ------------------------------------------------------

// Backend: waits for the next key, redrawing at once when the terminal is resized or resumed.
// While the terminal is too small to show the screen, keys wait in the buffer unread, so that
// nothing acts unseen; they act once the screen is in view again. The break key and Ctrl-Z
// work all the same, and so does Esc where the setup gives it an exit status.
KeyEvent WaitKey();
// Backend: tells, without waiting, whether WaitKey would return at once: the keys the terminal
// has sent so far are taken in first; while the terminal is too small keys do not count, as
// they wait unread.
bool KeyReady();

// Reads the terminal's bytes for at most the given time, until the answers to the query about
// the cursor have come (the keys among them are dropped: the program is ending).
void AwaitAnswers(int ms);

// Backend: drops the keys typed ahead, in the parser and in the terminal's input queue.
void DiscardTypeahead();
// Backend: waits the given time (the console has presented the screen already), taking in the
// keys that arrive meanwhile.
void Sleep(int ms);

// ---- What the environment tells about the terminal (terminal_description.cpp) --------------

// What the terminal's terminfo description says: its colours, its key strings (given to the key
// parser as they are read), whether it has an alternate screen, and what its erasing does.
struct TerminalDescription {
  bool found = false;
  bool moves_cursor = false;                      // it has cursor addressing (cup)
  int colours = -1;                               // -1 when it has none at all
  TerminalErase erase;                            // bce, el and ech
  char enter_alternate[kScreenSwitchBytes] = {};  // smcup without its padding; empty: none
  char leave_alternate[kScreenSwitchBytes] = {};  // rmcup without its padding; empty: none
};

// The glyph mode the locale's character set calls for: the ASCII fallback only for an 8-bit
// set other than UTF-8; UTF-8 otherwise, also in the C and POSIX locales.
GlyphMode GlyphModeOfLocale();
// Reads the terminfo entry of TERM: the number of colours, the key strings, which go to the key
// parser, the strings that enter and leave the alternate screen, kept only when both are
// there, whether it can move the cursor, and what its erasing does: whether it fills cells with the
// current background colour (bce), and erases to the end of the line (el) and characters in place
// (ech). Without an entry none of that is assumed.
TerminalDescription ReadTerminalDescription();

}  // namespace console
