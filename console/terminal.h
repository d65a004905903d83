// The real terminal backend: shows the emulated console on the process's controlling terminal
// and reads its keyboard.
//
// StartTerminalConsole opens /dev/tty (so it works with standard input and output
// redirected, or closed: its descriptors are never 0, 1 or 2), puts it in raw mode with the signal
// keys kept (Ctrl-C is the break key, Ctrl-Z suspends) and starts the console with the equipment
// word of a colour or a monochrome 80x25 adapter; its first update, before the program first waits,
// clears the visible area once and draws the screen at the terminal's top-left corner, in one
// write. From then on the terminal is handed back as it was found, however the program ends: Halt
// and RunError (through dos::SetHandBack), a return from main or exit (atexit), the break key, and
// every signal whose default action ends a program (SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM,
// SIGUSR1, SIGUSR2, the real-time signals and the rest, and the crash signals SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP), which is raised again with its default action after
// the hand-back, so the program ends with that signal's status. A signal the program was started
// with ignored stays ignored. SIGKILL cannot be caught: after it the terminal stays as the program
// left it (`stty sane` and `tput cnorm` mend it). The hand-back restores the terminal's modes first
// and waits at most a short time for a terminal that has stopped reading, so that it can never keep
// the program from ending. In a background process group (started with &, sent on with bg, run by
// timeout) the program stops when it would take the terminal, as every full-screen program does,
// and an ending signal ends it there as well: the hand-back then undoes only what the program
// itself changed and the terminal still shows, never the modes or the screen of the program that
// has the terminal in the foreground.
//
// Keys: at most 15 keys wait unread, as in the PC's keyboard buffer; a key that arrives when
// the buffer is full is dropped. While the terminal is smaller than the screen (80x25 unless
// the program chose another mode) it shows a notice and keys wait unread until the screen is in
// view again (Esc aside, where the setup asks).
//
// A program that hands its result back to a shell (a picker command) asks, through
// TerminalSetup, for the other way of showing the console: on the alternate screen, so that the
// user's terminal is left exactly as it was found; in the middle of a large terminal; with the
// mouse. See TerminalSetup.
//
// Environment: NO_COLOR (set and not empty) chooses the monochrome adapter, as does a
// terminal whose terminfo description has no colours; ESCDELAY gives the time in milliseconds
// that tells a lone Esc from an escape sequence (default 35); TERM names the terminfo entry
// whose key strings are recognised besides the common forms; the locale's character set
// chooses UTF-8 glyphs or, for an 8-bit set other than UTF-8, the ASCII fallback.
#pragma once

#include <cstdint>

namespace console {

// How the terminal backend shows the console; the defaults are the test driver's way: the
// normal screen, the 80x25 screen at the terminal's top-left corner, what was shown left in
// view at the end, no mouse.
struct TerminalSetup {
  // Show the console on the terminal's alternate screen, where its terminfo description has
  // one (smcup and rmcup): entered before the first frame, left at every hand-back (then the
  // colours are reset and the cursor shown), which brings the normal screen back with its
  // contents and its cursor. A stop (Ctrl-Z) leaves it and the resume enters it again, drawn
  // in full. On a terminal without one (or without a terminfo description) the console is
  // drawn on the normal screen and the hand-back erases the visible area and puts the cursor
  // home, so that nothing of the program is left.
  bool alternate_screen = false;
  // On a terminal larger than the screen (80x25 unless the program set another mode), stand
  // the screen in its middle: its top-left cell at row (rows - screen rows) / 2 and column
  // (columns - screen columns) / 2, counted from 0, placed again on every resize.
  bool centered = false;
  // Turn the terminal's mouse reports on (xterm button reports, SGR coordinates) while the
  // program runs, off at every hand-back and on a stop. A left-button press arrives as the key
  // 0 + kScanMouse with LastMouseEvent telling its cell (kDoublePress for a second press on the
  // same cell within 400 ms), and so do wheel steps; releases, other buttons, presses with
  // modifier keys and presses outside the screen are dropped. While mouse reports are
  // on, CSI M always begins a mouse report, whatever the terminal's key strings say.
  bool mouse = false;
  // Read the break key (the terminal's interrupt character, Ctrl-C) as a key instead of having
  // the terminal send SIGINT to its whole foreground process group: while the program runs the
  // terminal's VINTR is off (on again at every hand-back), and the byte is acted on as the break
  // key, exactly as SIGINT is (which, sent by other means, still is the break key). For a
  // program that a shell runs from a key binding in the shell's own process group, so that the
  // shell does not take the break for itself and throw away the line being typed.
  bool break_as_key = false;
  // While the terminal is too small for the screen, Esc ends the program with this exit status
  // (the terminal handed back first, as for dos::Halt), and the notice says so on its second
  // line; a program sets the status its Esc gives anyway. -1 (the default): Esc waits with the
  // other keys until the screen is in view again. The break key works either way.
  int too_small_esc_exit_code = -1;
  // Refuse a terminal that cannot show a full screen: TERM=dumb, or one whose terminfo entry
  // cannot move the cursor (no cup). The start then draws nothing, says so in one line on
  // standard error and returns false. Off: such a terminal gets the ANSI sequences regardless.
  bool refuse_dumb_terminal = false;
  // Where TERM is unset or names no terminfo entry, say in one line on standard error, before
  // anything is drawn, which fallback is used: plain ANSI sequences (and no alternate screen).
  bool note_fallback = false;
  // The start's lines on standard error begin with this (a command's "dirpick: "), the first
  // letter of the message then in lower case; nullptr: as they are.
  const char* message_prefix = nullptr;
  // Ask the terminal with the first frame whether its cursor is shown (DECRQM for mode 25),
  // and leave it so at every hand-back: a cursor hidden before the program ran is hidden after
  // it. A terminal that does not say gets a visible cursor, as without; the end waits a short
  // time at most for answers not yet read, so that none reaches the shell as typed text.
  bool keep_cursor_visibility = false;
  // Let the text mode follow the terminal's size (an addition; off: 80x25, or whatever mode the
  // program sets). The start sets the mode to the terminal's size, brought within the limits
  // (kMinScreenColumns x kMinScreenRows up to kMaxScreenColumns x kMaxScreenRows); after every
  // resize (SIGWINCH, or a resume that finds another size) the program reads the key 0 +
  // kScanResize ahead of the keys waiting, which stay, and the mode has the new size when it
  // does (see kScanResize). No frame is sent for the resize itself: the program's next update
  // draws its new layout in full, in one write. A terminal smaller than the smallest mode shows
  // the notice naming that mode's size until it grows back; keys wait meanwhile as for any
  // notice. KeyPressed reports a resize waiting as a key.
  bool follow_terminal = false;

  // Draw the 16 colours as the VGA adapter shows them in its text modes, in their exact red,
  // green and blue (24-bit SGR), instead of as the terminal's own palette, so that they look
  // the same whatever colour theme the terminal has; for a terminal that shows 24-bit colour,
  // which the caller judges (from COLORTERM, say). The monochrome adapter (NO_COLOR, or a
  // terminal without colours) ignores it.
  bool exact_colors = false;
};

// Starts the console on the controlling terminal, shown the way setup asks. Without one (or
// when it cannot be set up, or the setup refuses it) it draws nothing, writes one line on
// standard error and returns false; the caller should then exit with status 1 (a command: 2).
bool StartTerminalConsole(const TerminalSetup& setup);
// The same with the default setup: the test driver's way.
bool StartTerminalConsole();

// Hands the terminal back now: restores its modes, default colours and a visible cursor (or
// the cursor as found, with keep_cursor_visibility), and turns mouse reports off. On the normal
// screen (the default) it first brings the terminal up to date and leaves the cursor at the start
// of the line below the lowest row showing anything; the alternate screen is left, and a screen
// that is to leave nothing erased. Only the first call does anything; later ones return at once.
void HandBackTerminal();

// The Esc delay in milliseconds for an ESCDELAY value (nullptr when unset): a whole number
// from 0 to 10000, otherwise the default.
int EscDelayFromEnvironment(const char* value);

inline constexpr int kDefaultEscDelayMs = 35;

}  // namespace console
