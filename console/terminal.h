// The real terminal backend: shows the emulated console on the process's controlling terminal
// and reads its keyboard.
//
// StartTerminalConsole opens /dev/tty (so it works with standard input and output
// redirected), puts it in raw mode with the signal keys kept (Ctrl-C is the break key, Ctrl-Z
// suspends), clears the visible area once, starts the console with the equipment word of a
// colour or a monochrome 80x25 adapter, and draws the screen at the terminal's top-left
// corner. From then on the terminal is handed back as it was found, however the program ends:
// Halt and RunError (through dos::SetHandBack), a return from main or exit (atexit), SIGTERM,
// SIGHUP, SIGQUIT and SIGPIPE, and crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
// which are raised again with their default action after the hand-back.
//
// Environment: NO_COLOR (set and not empty) chooses the monochrome adapter, as does a
// terminal whose terminfo description has no colours; ESCDELAY gives the time in milliseconds
// that tells a lone Esc from an escape sequence (default 35); TERM names the terminfo entry
// whose key strings are recognised besides the common forms; the locale's character set
// chooses UTF-8 glyphs or, for an 8-bit set other than UTF-8, the ASCII fallback.
#pragma once

#include <cstdint>

namespace console {

// Starts the console on the controlling terminal. Without one (or when it cannot be set up)
// it draws nothing, writes one line on standard error and returns false; the caller should
// then exit with status 1.
bool StartTerminalConsole();

// Hands the terminal back now: brings it up to date, then restores its modes, default colours
// and a visible cursor, with the cursor at the start of the line below the lowest row showing
// anything. Only the first call does anything; later ones return at once.
void HandBackTerminal();

// The Esc delay in milliseconds for an ESCDELAY value (nullptr when unset): a whole number
// from 0 to 10000, otherwise the default.
int EscDelayFromEnvironment(const char* value);

inline constexpr int kDefaultEscDelayMs = 35;

}  // namespace console
