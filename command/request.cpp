// The command line of dirpick: GNU-style options (short ones may be bundled, a long one takes
// its value after '=' or as the next argument, "--" ends the options) and one optional folder.
#include "command/request.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "command/panels.h"
#include "command/save.h"
#include "console/console.h"
#include "dirpick/print_path.h"
#include "dirpick_version.h"

namespace command {
namespace {

// Only the usage lambda of ParseCommandLine appends this line. Messages written by SetOption and
// CheckWindow name the accepted values or ranges themselves and go out without it.
constexpr std::string_view kTryHelp = "Try 'dirpick --help' for more information.\n";

// The option names and whether they take a value: always (as the next argument or after '='),
// or, for an optional one, only after '='.
struct KnownOption {
  char short_name;  // 0: none
  // The name without its dashes. It is matched in full, so abbreviations are unknown options, and
  // it is also the key that SetFlag and SetOption compare against: a new entry here needs a branch
  // in one of them.
  std::string_view long_name;
  // Read only for long options. The loop over bundled letters hands each match straight to
  // SetFlag, so an entry with a short name has to be a plain flag, as those in the table are.
  bool takes_value;
  bool optional_value = false;  // the value may follow '=' and may be left out
};

// Entries without a short letter hold 0 there, which is why the lookup of a bundled letter must
// treat a NUL byte separately. The last entry, save, leaves takes_value false because
// optional_value is tested first.
constexpr KnownOption kOptions[] = {
    {'d', "directory", false}, {'a', "all", false},      {0, "mask", true},
    {0, "absolute", false},    {'0', "print0", false},   {0, "mouse", false},
    {0, "window", true},       {0, "colors", true},      {0, "frame", true},
    {0, "title", true},        {0, "shell", true},       {'h', "help", false},
    {0, "version", false},     {0, "palette", true},     {'l', "long", false},
    {0, "screen", true},       {'m', "multiple", false}, {0, "format", true},
    {0, "chooser-file", true}, {0, "cursor", false},     {0, "save", false, true},
};

// A value as it appears in a message: quoted the way ls shows names, so that no byte of it can
// act on the user's terminal.
std::string Shown(std::string_view value) {
  return dirpick::QuoteHostName(value);
}

// The picker's default window as --window takes it: "1,1,24,5".
std::string DefaultWindow() {
  // Read from a default-constructed PickerOptions rather than written out, so that the help and
  // the error messages follow a change of the picker's defaults.
  const dirpick::PickerOptions defaults;
  return std::to_string(defaults.Row) + "," + std::to_string(defaults.Col) + "," +
         std::to_string(defaults.Rows) + "," + std::to_string(defaults.Columns);
}

// The picker's default attributes as --colors takes them: "70,1F".
std::string DefaultColors() {
  const dirpick::PickerOptions defaults;
  const auto hex = [](int attr) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    // Both digits are always written, so 0x07 gives "07" and 0x1F gives "1F". The braces build a
    // string of two characters, and the masks drop bits above the low eight.
    return std::string{kDigits[(attr >> 4) & 0xF], kDigits[attr & 0xF]};
  };
  return hex(defaults.BarAttr) + "," + hex(defaults.NormalAttr);
}

// The lines of --help on the window's options, with the picker's defaults.
std::string WindowHelp() {
  // HelpText places this block between its two fixed parts. The pieces taken from the picker vary
  // in length, so a longer default can make a line of the help wider.
  return "      --window ROW,COL,ROWS,COLUMNS\n"
         "                       the window's top-left cell, its height and its number of\n"
         "                       " +
         std::to_string(dirpick::ColumnWidth) +
         "-cell name columns (default: the whole screen above the\n"
         "                       status line, " +
         DefaultWindow() +
         " on 80x25)\n"
         "      --colors BAR,NORMAL\n"
         "                       the bar's and the window's attributes in hexadecimal\n"
         "                       (default " +
         DefaultColors() +
         ": black on grey, white on blue)\n"
         "      --frame STYLE    none, double, single or ascii (default " +
         kFrameNames[dirpick::PickerOptions{}.FrameStyle] + ")\n";
}

// Splits "a,b,c" at commas.
std::vector<std::string_view> SplitCommas(std::string_view text) {
  // The parts are views into text and hold only as long as the caller's string does.
  std::vector<std::string_view> parts;
  for (;;) {
    // Empty parts are kept: "1,,2" gives "1", "" and "2", "5," gives "5" and "", and an empty text
    // gives one empty part. Callers therefore check the count first and leave empty parts to the
    // number parsers, which refuse them.
    const std::size_t comma = text.find(',');
    parts.push_back(text.substr(0, comma));
    // Without a further comma, substr(0, npos) has just pushed the whole rest, so the list holds
    // at least one part.
    if (comma == text.npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

// A whole decimal number of at most 5 digits; false for anything else.
bool ParseDecimal(std::string_view text, int& value) {
  // Five digits keep the sum at 99999 at most, well inside an int, so the loop needs no overflow
  // check. Leading zeros count as digits: "00080" is 80, "000080" is refused.
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (char c : text) {
    // Signs, spaces and points are refused here too. On failure value may hold the digits read so
    // far ("12x" leaves 12), so it is to be used only after true.
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// One or two hexadecimal digits; false for anything else.
bool ParseHexByte(std::string_view text, int& value) {
  if (text.empty() || text.size() > 2) return false;
  value = 0;
  for (char c : text) {
    // The three ranges cannot overlap, so at most one of the tests sets digit, and -1 remains for
    // any other character.
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    // "1F" runs 0 * 16 + 1 = 1, then 1 * 16 + 15 = 31. With two digits at most the result stays
    // within 0 to 255.
    value = value * 16 + digit;
  }
  return true;
}

// Stores an option's value, checked; false with the message in error.
bool SetOption(std::string_view name, std::string_view value, Request& request,
               std::string& error) {
  // Used only to begin the messages. The branches below compare name, the long name without
  // dashes.
  const std::string flag = "--" + std::string(name);
  if (name == "mask") {
    // The fixed form is written straight into the request while the mask is being checked, so mask
    // and mask_template stay a pair. An empty mask is refused before the conversion is tried.
    if (value.empty() || dos::MakeNameTemplate(value, request.mask_template) != dos::kDosOk) {
      error = "dirpick: " + flag + " " + Shown(value) +
              ": not a DOS wildcard mask (a NAME.EXT with * and ?, such as *.TXT)\n";
      return false;
    }
    request.mask = value;
  } else if (name == "window") {
    const std::vector<std::string_view> parts = SplitCommas(value);
    int numbers[4] = {};
    // The count is settled before the loop, whose condition stops at the first failure, so
    // parts[i] is never read past the end.
    bool ok = parts.size() == 4;
    for (std::size_t i = 0; ok && i < 4; ++i)
      ok = ParseDecimal(parts[i], numbers[i]);
    if (!ok) {
      error = "dirpick: " + flag + " " + Shown(value) +
              ": give ROW,COL,ROWS,COLUMNS as four whole numbers, such as " + DefaultWindow() +
              "\n";
      return false;
    }
    // Five digits can exceed the options' 16 bits; any such number is out of range anyway, and
    // the messages show the value as given.
    for (int& number : numbers)
      number = std::min<int>(number, std::numeric_limits<std::int16_t>::max());
    // The numbers were capped at 32767 just above: without that, 40000 would wrap to -25536 in 16
    // bits. Whether they fit the screen is left to CheckWindow, because --screen, --frame and
    // --save may still follow on the command line.
    request.window.Row = static_cast<std::int16_t>(numbers[0]);
    request.window.Col = static_cast<std::int16_t>(numbers[1]);
    request.window.Rows = static_cast<std::int16_t>(numbers[2]);
    request.window.Columns = static_cast<std::int16_t>(numbers[3]);
    // Besides serving the messages, a non-empty value here is what tells CheckWindow that there is
    // a window to check. It keeps 99999 as typed although the stored number is 32767.
    request.window_given = value;
  } else if (name == "colors") {
    const std::vector<std::string_view> parts = SplitCommas(value);
    int bar = 0;
    int normal = 0;
    // The test of the count comes first, since the parts are indexed right after it. Nothing is
    // stored unless both attributes parse, so "70,XY" leaves the colours as they were.
    if (parts.size() != 2 || !ParseHexByte(parts[0], bar) || !ParseHexByte(parts[1], normal)) {
      error = "dirpick: " + flag + " " + Shown(value) +
              ": give BAR,NORMAL as two hexadecimal attributes 00 to FF, such as " +
              DefaultColors() + "\n";
      return false;
    }
    request.window.BarAttr = static_cast<std::int16_t>(bar);
    request.window.NormalAttr = static_cast<std::int16_t>(normal);
  } else if (name == "frame") {
    // The style number doubles as the index into kFrameNames, so the names must keep the order of
    // the picker's constants. A match returns from inside the loop; reaching its end means no name
    // matched.
    for (std::int16_t style = dirpick::FrameNone; style <= dirpick::FrameAscii; ++style) {
      if (value == kFrameNames[style]) {
        request.window.FrameStyle = style;
        return true;
      }
    }
    error = "dirpick: " + flag + " " + Shown(value) +
            ": the frame styles are none, double, single and ascii\n";
    return false;
  } else if (name == "title") {
    if (value.size() > 255) {
      error = "dirpick: " + flag + ": the title may hold at most 255 bytes\n";
      return false;
    }
    // Kept apart from the text, so that an empty --title can be told from no --title at all.
    request.title_given = true;
    request.title = value;
  } else if (name == "screen") {
    // Both sizes are reset, so a later "--screen fill" undoes an earlier fixed size.
    // ParseCommandLine tests only the columns for 0, which works because the two are set together.
    if (value == "fill") {
      request.screen_columns = 0;
      request.screen_rows = 0;
      return true;
    }
    // The split is at the first 'x': "80x25" gives "80" and "25", while "80x25x1" leaves "25x1"
    // for the rows, which ParseDecimal refuses. The letter must be lower case.
    const std::size_t x = value.find('x');
    int columns = 0;
    int rows = 0;
    const std::string range = "COLS " + std::to_string(console::kMinScreenColumns) + " to " +
                              std::to_string(console::kMaxScreenColumns) + ", ROWS " +
                              std::to_string(console::kMinScreenRows) + " to " +
                              std::to_string(console::kMaxScreenRows);
    if (x == value.npos || !ParseDecimal(value.substr(0, x), columns) ||
        !ParseDecimal(value.substr(x + 1), rows)) {
      error = "dirpick: " + flag + " " + Shown(value) +
              ": give fill or COLSxROWS, such as 80x25 or 132x43 (" + range + ")\n";
      return false;
    }
    // A size that reads well but lies out of range gets a shorter message, with the range alone
    // and no lesson on the form.
    if (columns < console::kMinScreenColumns || columns > console::kMaxScreenColumns ||
        rows < console::kMinScreenRows || rows > console::kMaxScreenRows) {
      error = "dirpick: " + flag + " " + Shown(value) + ": " + range + "\n";
      return false;
    }
    request.screen_columns = columns;
    request.screen_rows = rows;
  } else if (name == "shell") {
    if (value != "bash" && value != "zsh" && value != "fish" && value != "tmux") {
      error = "dirpick: " + flag + " " + Shown(value) +
              ": the snippets are for bash, zsh, fish and tmux\n";
      return false;
    }
    // The snippet is an action of its own: ParseCommandLine then skips the checks that belong to a
    // pick and refuses any folder.
    request.action = Request::Action::kShell;
    request.shell = value;
  } else if (name == "save") {
    // Only the length is checked here, in bytes and not characters. An empty name passes, which is
    // what a bare --save hands over.
    if (value.size() > kSaveNameCapacity) {
      error = "dirpick: " + flag + ": the name may hold at most " +
              std::to_string(kSaveNameCapacity) + " bytes\n";
      return false;
    }
    request.save = true;
    request.save_name = value;
  } else if (name == "format") {
    // The string_view makes the search compare the characters of each name, not the addresses of
    // the C strings in the table.
    const auto* known = std::ranges::find(kFormatNames, value);
    if (known == std::end(kFormatNames)) {
      error =
          "dirpick: " + flag + " " + Shown(value) + ": the formats are lines, nul, shell and uri\n";
      return false;
    }
    // The position in kFormatNames becomes the enum's value: "shell" is at index 2, and kShell is
    // 2. Reordering either list alone would select the wrong format.
    request.format = static_cast<Request::Format>(known - std::begin(kFormatNames));
  } else if (name == "chooser-file") {
    if (value.empty()) {
      error = "dirpick: " + flag + ": the file name is empty\n";
      return false;
    }
    request.chooser_file = value;
  } else if (name == "palette") {
    if (value == "vga") {
      request.palette = Request::Palette::kVga;
    } else if (value == "terminal") {
      request.palette = Request::Palette::kTerminal;
    } else {
      error = "dirpick: " + flag + " " + Shown(value) + ": the palettes are vga and terminal\n";
      return false;
    }
  }
  // A name that matches no branch also ends here with true, so a value option added to kOptions
  // without a branch above would be accepted and have no effect.
  return true;
}

// Sets a flag that takes no value.
void SetFlag(std::string_view name, Request& request) {
  if (name == "directory") request.choose_directory = true;
  if (name == "all") request.all = true;
  if (name == "absolute") request.absolute = true;
  // This writes the same field as --format, so the later of the two wins: "-0 --format lines" ends
  // in lines.
  if (name == "print0") request.format = Request::Format::kNul;
  if (name == "multiple") request.multiple = true;
  if (name == "mouse") request.mouse = true;
  if (name == "long") request.long_names = true;
  if (name == "cursor") request.cursor = true;
  if (name == "help") request.action = Request::Action::kHelp;
  // Help outranks the version in either order: --help overwrites kVersion, and a --version after
  // it changes nothing.
  if (name == "version" && request.action != Request::Action::kHelp) {
    request.action = Request::Action::kVersion;
  }
}

}  // namespace

// The window must fit the screen above the status line, with at least one row of names: the
// picker itself accepts windows that reach past the screen's last column, which a command's
// user never wants.
bool CheckWindow(const Request& request, int columns, int screen_rows, std::string& error) {
  // Row, Col and the others are checked only if the user gave them, so the callers need not ask
  // first.
  if (request.window_given.empty()) return true;
  const dirpick::PickerOptions& window = request.window;
  const int row = window.Row;
  const int col = window.Col;
  // The window's lowest row may be, above the status line and with --save the name field.
  const int last_row = screen_rows - 1 - (request.save ? 1 : 0);
  const std::string value = !request.window_given.empty()
                                ? request.window_given
                                : std::to_string(row) + "," + std::to_string(col) + "," +
                                      std::to_string(window.Rows) + "," +
                                      std::to_string(window.Columns);
  const std::string what = "dirpick: --window " + value + ": ";
  // One row of names plus what the frame takes. With 25 screen rows last_row is 24, or 23 with
  // --save; if min_rows is 3, the window may then start no lower than row 22, or 21.
  const int min_rows = 1 + dirpick::FrameRows(window.FrameStyle);
  const int max_row = last_row - min_rows + 1;
  const int max_col = columns - dirpick::WindowWidth(1) + 1;
  if (row < 1 || row > max_row) {
    error = what + "ROW must be 1 to " + std::to_string(max_row) + "\n";
    return false;
  }
  if (col < 1 || col > max_col) {
    error = what + "COL must be 1 to " + std::to_string(max_col) + "\n";
    return false;
  }
  // ROW was checked first, so at least min_rows rows remain here and the range in the message is
  // never empty. On 25 rows "1,1,24,5" just fits, with 24 rows from row 1; with --save only 23
  // remain and it is refused.
  const int max_rows = last_row - row + 1;
  if (window.Rows < min_rows || window.Rows > max_rows) {
    error = what + "ROWS must be " + std::to_string(min_rows) + " to " + std::to_string(max_rows) +
            " when ROW is " + std::to_string(row) + "\n";
    return false;
  }
  // From col to the right edge, both included: on 80 columns COL 1 leaves 80 cells and COL 41
  // leaves 40. This count goes in cells, whereas COLUMNS counts name columns.
  const int max_columns = dirpick::ColumnsThatFit(columns - col + 1);
  if (window.Columns < 1 || window.Columns > max_columns) {
    error = what + "COLUMNS must be 1 to " + std::to_string(max_columns) + " when COL is " +
            std::to_string(col) + "\n";
    return false;
  }
  return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, Request& request, std::string& error) {
  // Whatever the caller's request held is dropped, so a second call does not inherit options from
  // the first.
  request = Request{};
  // A new Request has the text "*.*" but an empty template, which only --mask would fill; this
  // keeps the two in step when the option is absent.
  dos::MakeNameTemplate(request.mask, request.mask_template);
  std::vector<std::string> folders;
  bool options_end = false;
  // Returns false so that a caller can report and leave in one statement. It appends the pointer
  // to --help to the line it is given, which must end in a newline.
  const auto usage = [&error](const std::string& line) {
    error = line + std::string(kTryHelp);
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // An empty argument and a lone "-" count as folders, as does everything after "--". The size
    // test also guards the reads of arg[0] and arg[1].
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      folders.emplace_back(arg);
      continue;
    }
    // Tested before the long options, where it would be looked up as an option with an empty name
    // and refused. A second "--" is a folder.
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::string_view body = arg.substr(2);
      // Only the first '=' separates: "--title=a=b" gives the name "title" and the value "a=b".
      const std::size_t equals = body.find('=');
      const std::string_view name = body.substr(0, equals);
      const KnownOption* known = std::ranges::find(kOptions, name, &KnownOption::long_name);
      if (known == std::end(kOptions)) return usage("dirpick: unknown option " + Shown(arg) + "\n");
      if (known->optional_value) {
        // The next argument is never taken: in "--save notes.txt" the name stays empty and
        // notes.txt is the DIR or FILE, while "--save=notes.txt" sets the name.
        const std::string_view value = equals != body.npos ? body.substr(equals + 1) : "";
        if (!SetOption(name, value, request, error)) return false;
        continue;
      }
      if (!known->takes_value) {
        // The sign alone is enough to refuse, so "--all=" fails as "--all=yes" does.
        if (equals != body.npos) {
          return usage("dirpick: --" + std::string(name) + " takes no value\n");
        }
        SetFlag(name, request);
        continue;
      }
      std::string_view value;
      if (equals != body.npos) {
        value = body.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, so "--title -x" sets the title "-x"
        // and "--title --" does not end the options. Advancing i keeps it from being read again.
        value = args[++i];
      } else {
        return usage("dirpick: --" + std::string(name) + " needs a value\n");
      }
      if (!SetOption(name, value, request, error)) return false;
      continue;
    }
    // Starts after the dash: "-dal" sets directory, all and long in turn. There is no value syntax
    // for short options, so '=' in a bundle is an unknown letter.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      // A NUL byte names no option, though options without a short name hold one.
      const KnownOption* known =
          arg[k] == '\0' ? std::end(kOptions)
                         : std::ranges::find(kOptions, arg[k], &KnownOption::short_name);
      if (known == std::end(kOptions)) {
        // Names the one letter that failed, not the bundle: "-dx" reports -x.
        return usage("dirpick: unknown option " + Shown(std::string("-") + arg[k]) + "\n");
      }
      SetFlag(known->long_name, request);
    }
  }
  // --version and --shell print and end: a folder after them is a mistake, as a second one is
  // for a pick. --help helps whatever else is given.
  if (request.action == Request::Action::kVersion || request.action == Request::Action::kShell) {
    // Returns before the rules on --save and the window check, which concern a pick alone.
    if (folders.empty()) return true;
    std::string line =
        request.action == Request::Action::kVersion ? "dirpick: --version" : "dirpick: --shell";
    line += " takes no folder:";
    for (const std::string& folder : folders)
      line += " " + Shown(folder);
    return usage(line + "\n");
  }
  if (request.action != Request::Action::kPick) return true;
  if (folders.size() > 1) {
    std::string line = "dirpick: one folder at most, not " + std::to_string(folders.size()) + ":";
    for (const std::string& folder : folders)
      line += " " + Shown(folder);
    return usage(line + "\n");
  }
  // A save names one file: not a folder, and not several.
  if (request.save && request.choose_directory) {
    return usage("dirpick: --save chooses a file's name; it cannot go with -d\n");
  }
  if (request.save && request.multiple) {
    return usage("dirpick: --save chooses one file's name; it cannot go with -m\n");
  }
  // Without a folder the "." of Request stays, so the test for an empty name below can fail only
  // for an argument given as "".
  if (!folders.empty()) request.directory = folders.front();
  if (request.directory.empty()) return usage("dirpick: the folder name is empty\n");
  // A fixed screen is known now; one that fills the terminal is checked when the terminal's
  // size is.
  if (request.screen_columns == 0) return true;
  // Runs after the whole line is read, so the order of --window, --screen, --frame and --save does
  // not matter.
  return CheckWindow(request, request.screen_columns, request.screen_rows, error);
}

bool WantsExactColors(Request::Palette palette, const char* colorterm) {
  // An explicit palette decides alone; the environment's value matters only for kAuto.
  if (palette != Request::Palette::kAuto) return palette == Request::Palette::kVga;
  if (colorterm == nullptr) return false;
  // Compared as a string_view, so that the characters count and not the pointer. The match is
  // exact: "TrueColor" does not qualify.
  const std::string_view value = colorterm;
  return value == "truecolor" || value == "24bit";
}

std::string HelpText() {
  // The options are described by hand, not drawn from kOptions, so a new one must be added in both
  // places. The text starts right behind the parenthesis because a line break there would be
  // printed, and the sequence of a closing parenthesis and a double quote would end the literal.
  return R"(Usage: dirpick [OPTION]... [DIR | FILE]
Pick a file (with -d, a folder) in a pop-up picker over DIR (default: the
current folder) and print its path on standard output. Given a FILE, the
picker opens on its folder with the bar on it.

  -d, --directory      pick a folder: only folders are listed, F2 picks the one
                       shown
  -a, --all            list hidden entries (names beginning with '.') and FIFOs,
                       sockets and devices too
      --mask MASK      list only the files whose DOS name matches MASK, such as
                       *.TXT or REPORT??.* (folders are always listed; default
                       *.*)
      --absolute       print an absolute path (default: relative when DIR is)
  -0, --print0         end each path with a NUL instead of a newline (the same
                       as --format nul)
  -m, --multiple       pick several entries, from any folders: Ins or Tab marks
                       the entry under the bar, or unmarks it, and moves on (Tab
                       is never part of a name typed); Enter on a file (F2 with
                       -d) prints every marked path, folder by folder in the
                       order of the listing, or the one under the bar when
                       none is marked
      --format FORMAT  lines (the default): one path a line; nul: each ended
                       by a NUL; shell: each quoted for a POSIX shell, on one
                       line; uri: absolute file:// URIs, one a line
      --chooser-file FILE
                       write the paths into FILE instead of standard output;
                       FILE is replaced whole, and left empty on Esc, Ctrl-C,
                       a signal and every status but 0
      --mouse          click to move the bar, double-click to pick, the wheel to
                       scroll (this stops the terminal's own text selection)
  -l, --long           show the names as the folder holds them, in columns as
                       wide as the longest needs (folders end in /), instead of
                       their DOS 8.3 names; letters then jump to the first name
                       that starts with them in any case, spaces included
)" + WindowHelp() +
         R"(      --palette PALETTE
                       vga: the 16 colours as the VGA adapter showed them, the
                       same in every terminal; terminal: the terminal's own
                       (default: vga where COLORTERM is truecolor or 24bit;
                       with NO_COLOR set, no colours either way)
      --title TEXT     the window's title (default: the folder shown, as a DOS
                       path such as C:\HOME\ME\SRC)
      --screen SIZE    fill (the default): the picker takes the whole terminal
                       and follows its size; COLSxROWS, such as 80x25 or 132x43:
                       a text screen of that size in the middle of the terminal
      --shell SHELL    print a snippet for bash, zsh or fish that binds Alt-I to
                       insert a picked path, quoted, at the command line's
                       cursor (Alt-M: every marked path); tmux: the line for
                       ~/.tmux.conf that binds prefix F to pick in a popup and
                       type the paths into the pane
      --cursor         keep the terminal's cursor on the name under the bar, so
                       that screen readers and magnifiers follow the bar
      --save[=NAME]    choose where to save a file: open its folder and type its
                       name in the field under the window, which starts with
                       NAME and takes the name of each file the bar moves onto;
                       print the folder shown and that name. A name with '/',
                       '.', '..' or none is refused; replacing a file asks
                       first. Not with -d or -m
  -h, --help           show this help and exit
      --version        show the version and exit

Keys: the arrows move the bar and PgUp, PgDn a page; letters jump to the first
name that starts with them (Backspace takes one back); Enter picks a file or
opens a folder (.. goes up); F2 picks the folder shown (with -d); Ins and Tab
mark (with -m); F1 or Ctrl-G shows the keys (Ctrl-G where the terminal keeps F1
for its own help); Esc cancels. With --save the characters typed go to the name
field, Backspace takes one off and Enter saves; Tab gives the keys to the list
(letters jump, Enter opens a folder or saves over the file) and back; F2 saves
wherever the bar stands. The line under the window tells the host name, kind,
size and time of the entry under the bar. The path printed is the host's own
name behind a DOS name, quoted as ls quotes names when standard output is a
terminal, byte for byte otherwise; a relative one that would begin with '-'
begins with './'.

Exit status: 0 when a path was printed; 1 when cancelled, or when DIR holds
nothing to choose; 2 for a usage error, a DIR that cannot be listed or
entered, no terminal, or standard output that cannot be written; 130 after
Ctrl-C; a signal that ends dirpick ends it with that signal's status. Nothing
is printed on standard output unless the status is 0.
Keys come from the terminal, never from standard input.
)";
}

std::string VersionText() {
  return std::string("dirpick ") + dirpick_version::kVersion + "\n";
}

}  // namespace command
