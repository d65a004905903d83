// The Vim and Neovim plugin in real vim and nvim in a pseudo-terminal, found where the editors
// look for packages (pack/*/start under 'packpath'): each command opens the picker in a terminal
// of the editor's own, starts on the current buffer's file, and edits what was picked or marked,
// names with blanks, quotes, newlines and bytes that are not UTF-8 included; Esc opens nothing.
// Each case ends by having the editor write a report of its tab pages, windows and buffers, each
// buffer loaded to show the first line of the file it read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/session.h"

namespace {

using namespace std::chrono_literals;
using test_support::FixtureDir;
using test_support::HostEntry;
using test_support::kLimit;
namespace xterm = test_support::xterm;

// One editor: its name in the tests' names, and its program.
struct Editor {
  const char* name;
  const char* program;
};

const Editor kEditors[] = {{"Vim", "/usr/bin/vim"}, {"Neovim", "/usr/bin/nvim"}};

// What the editor holds at the end of a case.
struct Report {
  int tabs = 0;
  std::string layout;               // its windows: "leaf" (one), "col" (one above another), "row"
  std::string current;              // the current buffer's file, absolute
  std::vector<std::string> listed;  // every listed buffer's file and first line, "PATH=LINE"
};

// One case: the file the editor starts on (empty: none), the Ex command, the keys typed in the
// picker, and what the editor must hold after.
struct EditorCase {
  const char* name;
  std::string start_file;
  std::string command;
  std::vector<std::string> keys;
  int tabs;
  std::string layout;   // the current tab page's windows, as the report gives them
  std::string current;  // relative to the fixture folder
  std::vector<std::string> listed;
};

void PrintTo(const Editor& e, std::ostream* out) {
  *out << e.name;
}
void PrintTo(const EditorCase& c, std::ostream* out) {
  *out << c.name;
}

// The fixture's files and the one line each holds, so that a buffer shows whether the very file
// was read. In the picker's listing of DOS names they come as CAF?, IT'S, MYFILE~1, PLAIN.TXT,
// then the folder SUB, then TWO~1.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"plain.txt", "plain"},    {"my file.txt", "blank"}, {"it's", "quote"},
    {"two\nlines", "newline"}, {"caf\xe9", "latin1"},    {"sub/inner.txt", "inner"}};

// The environment of the programs a case runs: dirpick from the build first on PATH, and the home
// and every configuration folder in the fixture, so that nothing of the user's own is read.
std::vector<std::string> GlueEnvironment(const std::string& home) {
  const std::string bin = DIRPICK_COMMAND_PATH;
  return {"PATH=" + bin.substr(0, bin.rfind('/')) + ":/usr/bin:/bin",
          "HOME=" + home,
          "XDG_CONFIG_HOME=" + home,
          "XDG_DATA_HOME=" + home,
          "XDG_STATE_HOME=" + home,
          "XDG_CACHE_HOME=" + home,
          "XDG_RUNTIME_DIR=" + home};
}

class EditorPlugin : public test_support::SessionTest,
                     public testing::WithParamInterface<std::tuple<Editor, EditorCase>> {
 protected:
  void SetUp() override {
    const Editor& editor = std::get<0>(GetParam());
    if (access(editor.program, X_OK) != 0)
      GTEST_SKIP() << editor.program << " is not installed (tools/ensure-deps.sh)";
    ASSERT_TRUE(dir_.Add(HostEntry("sub", test_support::TreeEntryKind::kDirectory)));
    for (const auto& [name, line] : kFiles) {
      ASSERT_TRUE(dir_.Add(HostEntry(name)));
      std::ofstream(dir_.Path() + "/" + name) << line << "\n";
    }
    // The plugin where a package manager or the package puts it.
    const std::string start = home_.Path() + "/pack/dirpick/start";
    ASSERT_EQ(system(("mkdir -p '" + start + "'").c_str()), 0);
    ASSERT_EQ(symlink(DIRPICK_VIM_PLUGIN_DIR, (start + "/dirpick").c_str()), 0);
    std::ofstream(home_.Path() + "/vimrc") << "set hidden\n";
  }
  // Starts the editor on the file, if any, with only the fixture's package on 'packpath'.
  void StartEditor(const std::string& file) {
    const std::string bin = DIRPICK_COMMAND_PATH;
    std::vector<std::string> argv = {
        std::get<0>(GetParam()).program, "-u", home_.Path() + "/vimrc", "-i", "NONE", "-n", "--cmd",
        "set packpath=" + home_.Path()};
    if (!file.empty()) argv.push_back(file);
    const std::string& h = home_.Path();
    Start(test_support::LastOfEachName(
        test_support::XtermRun(argv, dir_.Path(), GlueEnvironment(h))));
    term_.Settle(300ms, 5s);
  }
  // Has the editor write what it holds into a file, waits for it and reads it back.
  Report AskForReport() {
    const std::string out = home_.Path() + "/report";
    const std::string ex =
        ":call writefile([tabpagenr('$'), winlayout()[0], fnamemodify(bufname('%'), ':p')] + "
        "map(filter(getbufinfo({'buflisted': 1}), {_, b -> b.name !=# ''}), "
        "{_, b -> [bufload(b.bufnr), fnamemodify(b.name, ':p') . '=' . "
        "get(getbufline(b.bufnr, 1), 0, '')][1]}), '" +
        out + ".part') | call rename('" + out + ".part', '" + out + "')\r";
    Report report;
    EXPECT_TRUE(term_.Send(ex));
    EXPECT_TRUE(term_.WaitUntil([&] { return access(out.c_str(), F_OK) == 0; }, kLimit))
        << "no report\n"
        << term_.ScreenText();
    // Lines end in NL; a NL inside a name is a NUL in the file, as the editors write it.
    std::ifstream in(out, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      std::replace(line.begin(), line.end(), '\0', '\n');
      lines.push_back(line);
    }
    if (lines.size() < 3) {
      ADD_FAILURE() << "a short report";
      return report;
    }
    report.tabs = std::stoi(lines[0]);
    report.layout = lines[1];
    report.current = lines[2];
    report.listed.assign(lines.begin() + 3, lines.end());
    std::sort(report.listed.begin(), report.listed.end());
    return report;
  }

  FixtureDir dir_;
  FixtureDir home_;  // the editors' home, configuration and package folder
};

// The report's line for a buffer of one of the fixture's files: its absolute path and its line.
std::string Listed(const std::string& dir, const std::string& name) {
  for (const auto& [file, line] : kFiles) {
    if (file == name) return dir + "/" + name + "=" + line;
  }
  return "no such file in the fixture: " + name;
}

TEST_P(EditorPlugin, EditsWhatWasPicked) {
  const EditorCase& c = std::get<1>(GetParam());
  ASSERT_NO_FATAL_FAILURE(StartEditor(c.start_file));
  ASSERT_TRUE(term_.Send(":" + c.command + "\r"));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  for (const std::string& key : c.keys) {
    ASSERT_TRUE(term_.Send(key));
    term_.Settle(50ms, 2s);
  }
  ASSERT_TRUE(term_.WaitUntil(
      [&] { return term_.ScreenText().find(test_support::kBarGlyph) == std::string::npos; },
      kLimit))
      << term_.ScreenText();
  term_.Settle(100ms, 2s);
  const Report report = AskForReport();
  EXPECT_EQ(report.tabs, c.tabs);
  EXPECT_EQ(report.layout, c.layout);
  EXPECT_EQ(report.current, dir_.Path() + "/" + c.current);
  std::vector<std::string> listed;
  for (const std::string& name : c.listed)
    listed.push_back(Listed(dir_.Path(), name));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(report.listed, listed);
  ASSERT_TRUE(term_.Send(":qa!\r"));
  EXPECT_TRUE(term_.WaitForExit(kLimit)) << term_.ScreenText();
}

const std::string kEnter(xterm::kEnter);
const std::string kEsc(xterm::kEsc);
const std::string kDown(xterm::kDown);
const std::string kIns(xterm::kInsert);

const EditorCase kCases[] = {
    // Enter with nothing marked picks the current buffer's file, where the bar starts.
    {"EditStartsOnTheCurrentFile", "it's", "Dirpick", {kEnter}, 1, "leaf", "it's", {"it's"}},
    {"SplitOpensAWindow",
     "plain.txt",
     "DirpickSplit",
     {kEnter},
     1,
     "col",
     "plain.txt",
     {"plain.txt"}},
    {"VsplitOpensAWindow",
     "plain.txt",
     "DirpickVsplit",
     {kEnter},
     1,
     "row",
     "plain.txt",
     {"plain.txt"}},
    {"TabOpensATabPage",
     "plain.txt",
     "DirpickTab",
     {kEnter},
     2,
     "leaf",
     "plain.txt",
     {"plain.txt"}},
    // A folder given: the picker starts there.
    {"FolderGiven",
     "plain.txt",
     "Dirpick sub",
     {kEnter},
     1,
     "leaf",
     "sub/inner.txt",
     {"plain.txt", "sub/inner.txt"}},
    // Two files marked: Dirpick edits the first and lists the other.
    {"EditListsEveryMarked",
     "plain.txt",
     "Dirpick",
     {kIns, kDown, kIns, kEnter},
     1,
     "leaf",
     "plain.txt",
     {"plain.txt", "two\nlines"}},
    // Every file marked, also in another folder: each is read by its very name, in a tab page
    // of its own.
    {"EveryMarkedFile",
     "",
     "DirpickTab",
     {kIns, kIns, kIns, kIns, kDown, kIns, "sub\r", kIns, kEnter},
     7,
     "leaf",
     "sub/inner.txt",
     {"plain.txt", "my file.txt", "it's", "two\nlines", "caf\xe9", "sub/inner.txt"}},
    // Esc opens nothing and leaves the editor as it was.
    {"EscOpensNothing", "plain.txt", "Dirpick", {kEsc}, 1, "leaf", "plain.txt", {"plain.txt"}},
};

INSTANTIATE_TEST_SUITE_P(Editors, EditorPlugin,
                         testing::Combine(testing::ValuesIn(kEditors), testing::ValuesIn(kCases)),
                         [](const testing::TestParamInfo<std::tuple<Editor, EditorCase>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
