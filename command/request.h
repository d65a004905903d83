// What the dirpick command was asked to do: its command line, read and checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dirpick/dirpick.h"
#include "dos/dos.h"

namespace command {

// The command's frame styles by name, indexed by the picker's FrameNone .. FrameAscii.
inline constexpr const char* kFrameNames[] = {"none", "double", "single", "ascii"};

// What the command line asks for.
struct Request {
  enum class Action : std::uint8_t { kPick, kHelp, kVersion, kShell };
  Action action = Action::kPick;
  std::string directory = ".";    // DIR as given, or "." when omitted
  bool choose_directory = false;  // -d: pick a folder instead of a file
  bool absolute = false;          // --absolute: print absolute paths
  // --format: how the chosen paths are written. kLines: one a line; kNul (-0): each ended by a
  // NUL; kShell: each quoted for a POSIX shell, on one line; kUri: absolute file:// URIs.
  enum class Format : std::uint8_t { kLines, kNul, kShell, kUri };
  Format format = Format::kLines;
  bool multiple = false;     // -m: Ins and Tab mark entries, and the marked ones are chosen
  std::string chooser_file;  // --chooser-file: the file the paths go to; empty: standard output
  // The host name of the file DIR named, once PlaceOnFile has made DIR its folder: the bar
  // starts on it; empty when DIR named a folder.
  std::string start_name;
  bool all = false;                   // -a: hidden and system entries too
  bool mouse = false;                 // --mouse
  bool long_names = false;            // -l: the host names in place of the 8.3 names
  bool cursor = false;                // --cursor: the terminal's cursor follows the bar
  std::string mask = "*.*";           // --mask, as given
  dos::NameTemplate mask_template{};  // its fixed form
  // The picker's options, its defaults unless given: --window ROW,COL,ROWS,COLUMNS sets Row,
  // Col, Rows and Columns, --colors BAR,NORMAL BarAttr and NormalAttr, --frame FrameStyle.
  dirpick::PickerOptions window;
  std::string window_given;  // --window's value as given, for messages; empty when not given
  bool title_given = false;  // --title
  std::string title;         // in UTF-8 as given
  std::string shell;         // --shell bash|zsh|fish|tmux
  // --screen COLSxROWS: a text mode of that size, centred in the terminal; 0 and 0 (fill, the
  // default): the text mode takes the terminal's size and follows it.
  int screen_columns = 0;
  int screen_rows = 0;
  // --palette: how the 16 colours are drawn. kAuto: in the VGA adapter's exact colours where
  // the terminal says it shows 24-bit colour, else in its own palette.
  enum class Palette : std::uint8_t { kAuto, kVga, kTerminal };
  Palette palette = Palette::kAuto;
  // --save[=NAME]: choose a folder and a name to save under instead of a file; the name field
  // starts with NAME (UTF-8 as given, at most kSaveNameCapacity bytes; empty when not given).
  bool save = false;
  std::string save_name;
};

// Whether --window fits a screen of columns x rows above the status line (and with --save the
// name field), with at least one row of names; false with the usage message in error. Without
// --window the window is the whole screen above the status line and always fits.
bool CheckWindow(const Request& request, int columns, int rows, std::string& error);

// The names of --format's values, indexed by Request::Format.
inline constexpr const char* kFormatNames[] = {"lines", "nul", "shell", "uri"};

// Reads the command line into request. On a usage error returns false with the message lines
// for standard error in error (the first naming the problem, the second pointing at --help).
bool ParseCommandLine(const std::vector<std::string>& args, Request& request, std::string& error);

// True when the colours are to be drawn in the VGA adapter's exact colours: for --palette vga,
// or without --palette when COLORTERM (its value, nullptr when unset) says the terminal shows
// 24-bit colour ("truecolor" or "24bit").
bool WantsExactColors(Request::Palette palette, const char* colorterm);

// The text of --help.
std::string HelpText();

// The text of --version.
std::string VersionText();

}  // namespace command
