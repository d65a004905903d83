// What the renderer shares with the hand-back, whose bytes are made beside the signal handlers
// (terminal_hand_back.cpp): the mode strings, how a cell looks, the notice for a terminal too
// small for the screen, and the pieces that fill a fixed buffer. Private to the console: only
// console/ and its tests include this header, and it is not installed. Everything here
// allocates nothing and touches no global state, so it may run in a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/renderer.h"

namespace console {

// Plain style, cursor home, visible area cleared.
inline constexpr std::string_view kResetAndClear = "\x1b[0m\x1b[H\x1b[2J";
// The bytes that erase the whole visible area without scrolling it into the terminal's history,
// as some terminals (tmux among them) keep what CSI 2J clears: the cursor to the last cell (a
// place beyond it, which every terminal takes as its last cell, so that the erase holds whatever
// size the terminal has by now), CSI 1J (erase up to the cursor), the cursor home.
inline constexpr std::string_view kEraseInPlace = "\x1b[9999;9999H\x1b[1J\x1b[H";

// The xterm mouse reports: button presses and releases (1000), with coordinates in the SGR form
// (1006), which has no limit on the coordinates; off in the reverse order.
inline constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
inline constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

// A cell as the terminal is to show it.
struct Display {
  std::uint8_t glyph;
  std::uint8_t style;  // colour mode: the attribute itself; monochrome: the renderer's kMono* bits
};

// Works out how a cell looks. A monochrome adapter shows black on light grey as reverse
// video, black on anything else as nothing at all, foreground 1 as underlined, every other
// foreground as normal text; bit 3 makes it intense and bit 7 makes it blink.
Display DisplayOf(ColorMode mode, std::uint8_t ch, std::uint8_t attr);

// True for the bytes whose glyph is the plain space, which is what an erased cell shows: 00h
// and 20h, which are also the blanks the hand-back looks past. (FFh, a no-break space, is
// written as it is.)
bool IsBlankGlyph(std::uint8_t glyph);

// True for a terminal size below the renderer's screen.
bool IsTooSmall(const Renderer& renderer, int rows, int columns);

// Room for the notice that asks for a larger terminal.
inline constexpr std::size_t kNoticeBytes = 64;
// Writes into out (at most capacity bytes) the notice that asks for a terminal of at least the
// renderer's screen size, cut to a terminal's width; returns its length.
std::size_t FormatNotice(const Renderer& renderer, int columns, char* out, std::size_t capacity);
// The notice's second line, which tells how to leave, cut to a terminal's width: empty unless
// the use asks for it and the terminal has a second row.
std::string_view NoticeHintFor(const TerminalUse& use, int rows, int columns);

// The query the first frame sends for ask_cursor: DECRQM for mode 25, then DA1.
inline constexpr std::string_view kCursorQuery = "\x1b[?25$p\x1b[c";

// The bytes that leave the cursor as the hand-back is to: hidden where the terminal said it was
// hidden when the program started, shown otherwise.
std::string_view CursorAsFound(const Renderer& renderer);

// True when the program draws on the alternate screen.
bool UsesAlternateScreen(const TerminalUse& use);

// One of the use's screen-switching strings, up to its NUL (or the end of its room). Safe in a
// signal handler.
std::string_view SwitchString(const char (&text)[kScreenSwitchBytes]);

// Appends a number in decimal into a fixed buffer; returns the new length.
std::size_t PutNumber(int n, char* out, std::size_t length, std::size_t capacity);

}  // namespace console
