// Shared fixture of the picker's tests: a fresh scripted console and default options for every
// test, a real temporary directory made from a table of names, in-memory entry lists for the
// grid, and the screen read back as text and as an attribute map.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/scripted.h"
#include "dirpick/dirpick.h"
#include "dirpick/entry_list.h"
#include "dirpick/grid.h"
#include "dirpick/options.h"
#include "dirpick/screen.h"
#include "dos/dos.h"
#include "tests/support/temp_tree.h"

namespace dirpick_test {

// Names PREFIX00, PREFIX01, ... in ascending order.
inline std::vector<std::string> Numbered(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", i);
    names.push_back(prefix + digits);
  }
  return names;
}

// Each line of text with its trailing blanks removed, so expected screens stay readable.
inline std::string TrimLines(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    if (end == std::string::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

// Pushes a key script: ordinary bytes as themselves, extended keys as {NAME}.
inline void PushScript(const std::string& script) {
  struct Named {
    const char* name;
    std::uint8_t scan;
  };
  static constexpr Named kNamed[] = {
      {"{L}", console::kScanLeft}, {"{R}", console::kScanRight},   {"{U}", console::kScanUp},
      {"{D}", console::kScanDown}, {"{PU}", console::kScanPgUp},   {"{PD}", console::kScanPgDn},
      {"{F1}", console::kScanF1},  {"{HOME}", console::kScanHome}, {"{END}", console::kScanEnd},
      {"{F2}", console::kScanF2},  {"{F3}", console::kScanF3},
  };
  for (std::size_t i = 0; i < script.size();) {
    bool named = false;
    for (const Named& n : kNamed) {
      const std::string name = n.name;
      if (script.compare(i, name.size(), name) == 0) {
        console::PushExtendedKey(n.scan);
        i += name.size();
        named = true;
        break;
      }
    }
    if (!named) console::PushKeys(script.substr(i++, 1));
  }
}

class PickerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    console::StartScripted();
    dirpick::InitDirpick();
    dirpick::SetPickerExtensions({});
  }

  void TearDown() override {
    dirpick::SetPickerExtensions({});
    dos::SetKeepLastListing(false);
    if (!tree_.Path().empty()) {
      std::error_code ignored;
      std::filesystem::current_path(old_cwd_, ignored);
      tree_.Remove();
    }
  }

  // How many beeps (440 Hz tones) the speaker record holds.
  static int Beeps() {
    const std::string log = console::SoundLog();
    int n = 0;
    for (std::size_t at = log.find("tone 440"); at != std::string::npos;
         at = log.find("tone 440", at + 1))
      ++n;
    return n;
  }

  // Makes a fresh temporary directory holding one regular file per name and enters it.
  void EnterDirectory(const std::vector<std::string>& names) {
    EnterTree(std::vector<test_support::HostEntry>(names.begin(), names.end()));
  }
  // The same with any host entries (directories, links, ...).
  void EnterTree(const std::vector<test_support::HostEntry>& entries) {
    std::string error;
    ASSERT_TRUE(tree_.Create("dirpick_test_", entries, &error)) << error;
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(tree_.Path());
  }

  // Sets the options and checks that they were accepted.
  void SetOptions(std::int16_t row, std::int16_t col, std::int16_t rows, std::int16_t columns,
                  std::int16_t bar = 0x70, std::int16_t normal = 0x1F,
                  std::int16_t frame = dirpick::FrameDouble) {
    dirpick::SetPickerOptions(row, col, rows, columns, bar, normal, frame);
    const dirpick::PickerOptions& o = dirpick::Options();
    ASSERT_TRUE(o.Row == row && o.Col == col && o.Rows == rows && o.Columns == columns &&
                o.BarAttr == bar && o.NormalAttr == normal && o.FrameStyle == frame)
        << "options refused";
  }

  // Builds a linked list of nodes with these names, in the order given.
  dirpick::EntryNode* MakeList(const std::vector<std::string>& names) {
    nodes_.clear();
    dirpick::EntryNode* prev = nullptr;
    for (const std::string& name : names) {
      dirpick::EntryNode& node = nodes_.emplace_back();
      node.Name = std::string_view(name);
      node.Prev = prev;
      if (prev != nullptr) prev->Next = &node;
      prev = &node;
    }
    return nodes_.empty() ? nullptr : &nodes_.front();
  }
  dirpick::EntryNode* Node(std::size_t i) { return &nodes_.at(i); }

  // Opens the picker window over a list of these names and shows its first page with the bar
  // on the first entry, the way a pick starts; returns the head.
  dirpick::EntryNode* OpenGrid(const std::vector<std::string>& names) {
    dirpick::EntryNode* head = MakeList(names);
    dirpick::OpenGrid(head, head, static_cast<dirpick::EntryCount>(names.size()), "Test");
    return head;
  }

  // Screen cells of an absolute rectangle as text, trailing blanks of each row removed.
  static std::string Shown(int x1, int y1, int x2, int y2) {
    return TrimLines(console::ScreenText(x1, y1, x2, y2));
  }

  // One letter per cell: 'n' NormalAttr, 'b' BarAttr, '.' the start attribute 07h.
  static std::string Attrs(int x1, int y1, int x2, int y2) {
    const dirpick::PickerOptions& o = dirpick::Options();
    return console::ScreenAttrs(x1, y1, x2, y2,
                                {{static_cast<std::uint8_t>(o.NormalAttr), 'n'},
                                 {static_cast<std::uint8_t>(o.BarAttr), 'b'},
                                 {0x07, '.'}});
  }

  // Fills every screen cell with a recognisable pattern of characters and attributes, as a
  // caller's screen that the picker must put back byte for byte.
  static void PaintCallerScreen() {
    std::uint8_t* cells = console::ScreenCells(console::AdapterSegment());
    for (int i = 0; i < console::kScreenBytes / 2; ++i) {
      cells[2 * i] = static_cast<std::uint8_t>('A' + i % 26);
      cells[2 * i + 1] = static_cast<std::uint8_t>(i * 7 % 256);
    }
  }

  // A copy of the visible screen bytes.
  static std::vector<std::uint8_t> ScreenBytes() {
    const std::uint8_t* cells = console::VisibleCells();
    return {cells, cells + console::kScreenBytes};
  }

 private:
  std::deque<dirpick::EntryNode> nodes_;
  test_support::TempTree tree_;
  std::filesystem::path old_cwd_;
};

}  // namespace dirpick_test
