// The entry list: sort order and links of the list building, the prefix lookup, and reading a
// real directory through the directory search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <numeric>
#include <string>
#include <vector>

#include "dirpick/entry_list.h"
#include "dirpick/entry_list_internal.h"
#include "dos/dos.h"
#include "tests/support/temp_tree.h"

namespace dirpick {
namespace {

// Nodes chained through Next in report order, as the reading loop leaves them. The bytes past
// each name's length hold 0FFh, as a shortened name may leave them, and must not take part in
// the order.
struct ReportedChain {
  std::vector<EntryNode> nodes;

  explicit ReportedChain(const std::vector<std::string>& names) : nodes(names.size()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      nodes[i].Name.Assign("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
      nodes[i].Name.Truncate(0);
      for (char ch : names[i])
        nodes[i].Name.Append(ch);
      nodes[i].Next = i + 1 < names.size() ? &nodes[i + 1] : nullptr;
      nodes[i].Prev = &nodes[0];  // stale links must be overwritten
    }
  }
  EntryNode* First() { return nodes.empty() ? nullptr : &nodes[0]; }
  std::size_t IndexOf(const EntryNode* node) const {
    return static_cast<std::size_t>(node - nodes.data());
  }
};

// Checks the list invariants from head (Prev links, ascending names, an end within limit
// nodes) and returns the nodes in list order.
std::vector<const EntryNode*> WalkChecked(const EntryNode* head, std::size_t limit) {
  std::vector<const EntryNode*> order;
  const EntryNode* prev = nullptr;
  for (const EntryNode* node = head; node != nullptr; node = node->Next) {
    EXPECT_EQ(node->Prev, prev) << "Prev of " << node->Name.Str();
    if (prev != nullptr) {
      EXPECT_FALSE(node->Name < prev->Name) << node->Name.Str();
    }
    order.push_back(node);
    prev = node;
    if (order.size() > limit) {
      ADD_FAILURE() << "the Next chain does not end";
      break;
    }
  }
  return order;
}

// Sorts the chain through Next and returns the report indices in list order.
std::vector<std::size_t> SortedByChain(ReportedChain& chain) {
  std::vector<std::size_t> indices;
  for (const EntryNode* node : WalkChecked(LinkInSortOrder(chain.First()), chain.nodes.size())) {
    indices.push_back(chain.IndexOf(node));
  }
  return indices;
}

// Sorts the nodes as an array and returns the names in list order; the head must be the
// array's first node.
std::vector<std::string> SortedAsArray(ReportedChain& chain) {
  EntryNode* head = SortNodeArray(chain.nodes.data(), chain.nodes.size());
  EXPECT_EQ(head, chain.First());
  std::vector<std::string> names;
  for (const EntryNode* node : WalkChecked(head, chain.nodes.size())) {
    names.push_back(node->Name.Str());
  }
  EXPECT_EQ(names.size(), chain.nodes.size());
  return names;
}

std::vector<std::string> NamesAt(const std::vector<std::string>& names,
                                 const std::vector<std::size_t>& indices) {
  std::vector<std::string> picked;
  for (std::size_t i : indices)
    picked.push_back(names[i]);
  return picked;
}

struct SortCase {
  const char* what;
  std::vector<std::string> reported;
  std::vector<std::size_t> expected;  // report indices in list order
};

TEST(EntrySort, GivesTheSortedDoublyLinkedListBothWays) {
  const SortCase cases[] = {
      {"mixed", {"B.TXT", "A.TXT", "C.TXT"}, {1, 0, 2}},
      {"ascending", {"A", "B", "C", "D"}, {0, 1, 2, 3}},
      {"descending", {"D", "C", "B", "A"}, {3, 2, 1, 0}},
      {"equal names after earlier ones", {"A", "B", "A", "A", "B"}, {0, 2, 3, 1, 4}},
      {"prefix first", {"ABC", "AB.C", "AB"}, {2, 1, 0}},
      {"full stop before letters", {"AB", "A.TXT"}, {1, 0}},
      {"bytes compare unsigned", {"\x80.TXT", "Z.TXT", "\xE1"}, {1, 0, 2}},
      {"last bytes decide", {"AAAAAAAA.AAC", "AAAAAAAA.AAB", "AAAAAAAA.AA"}, {2, 1, 0}},
      {"dot entries first", {"README", "..", "."}, {2, 1, 0}},
      {"one entry", {"ONLY.TXT"}, {0}},
      {"no entry", {}, {}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReportedChain chain(c.reported);
    EXPECT_EQ(SortedByChain(chain), c.expected);
    ReportedChain array(c.reported);
    EXPECT_EQ(SortedAsArray(array), NamesAt(c.reported, c.expected));
  }
}

// Lists long enough for several merge levels, with many equal names, against a stable sort of
// the report order; the sizes sit on and around powers of two.
TEST(EntrySort, MatchesAStableSortOnLongListsWithEqualNames) {
  std::uint32_t seed = 12345;
  for (std::size_t n : {2u, 3u, 7u, 8u, 9u, 31u, 32u, 33u, 100u, 1000u, 1025u}) {
    SCOPED_TRACE(n);
    std::vector<std::string> names(n);
    for (std::string& name : names) {
      seed = seed * 1103515245u + 12345u;
      const char* pool[] = {"A", "AB", "A.B", "B", "AB", "\x90", "AAAAAAAA.AAA", "AAAAAAAA.AA"};
      name = pool[(seed >> 16) % 8];
    }
    std::vector<std::size_t> expected(n);
    std::iota(expected.begin(), expected.end(), std::size_t{0});
    std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
      return dos::CompareShort(names[a], names[b]) < 0;
    });
    ReportedChain chain(names);
    EXPECT_EQ(SortedByChain(chain), expected);
    ReportedChain array(names);
    EXPECT_EQ(SortedAsArray(array), NamesAt(names, expected));
  }
}

struct PrefixCase {
  const char* text;
  std::int16_t len;
  const char* expected;  // nullptr: no match
};

TEST(FindPrefix, FindsTheFirstNameWhoseLeadingCharactersEqualTheText) {
  ReportedChain chain({"AB", "AB.C", "ABC", "AUTOEXEC.BAT", "AUX.TXT", "Z"});
  EntryNode* head = LinkInSortOrder(chain.First());
  const PrefixCase cases[] = {
      {"Q", 1, nullptr},     {"AU", 2, "AUTOEXEC.BAT"},
      {"AUX", 3, "AUX.TXT"}, {"ABC", 3, "ABC"},
      {"AB", 2, "AB"},       {"AB.", 3, "AB.C"},
      {"Z", 1, "Z"},         {"au", 2, nullptr},  // case-sensitive
      {"ABC", 2, nullptr},                        // Len below the text's length matches nothing
      {"AU", 12, nullptr},                        // Len above it matches only an equal name
      {"ABC", 5, "ABC"},     {"AUTOEXEC.BAT", 12, "AUTOEXEC.BAT"},
      {"", 0, "AB"},         {"", -1, "AB"},
      {"A", -1, nullptr},    {"A", 32767, nullptr},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.len));
    const EntryNode* found = FindPrefix(head, c.len, dos::ShortString<12>(c.text));
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr) << found->Name.Str();
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->Name, std::string_view(c.expected));
    }
  }
  EXPECT_EQ(FindPrefix(nullptr, 1, dos::ShortString<12>("A")), nullptr);
}

// A real temporary directory made the current one for the test, with the entry arena marked
// and released around each test.
class ReadEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(tree_.Create("entry_list_test_", {}, &error)) << error;
    saved_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(tree_.Path());
    mark_ = dos::MarkEntryArena();
  }
  void TearDown() override {
    dos::ReleaseEntryArena(mark_);
    std::filesystem::current_path(saved_cwd_);
  }
  void Make(std::initializer_list<test_support::HostEntry> entries) {
    for (const test_support::HostEntry& entry : entries) {
      std::string error;
      ASSERT_TRUE(tree_.Add(entry, &error)) << error;
    }
  }
  // The names of the list from head, checking the links on the way.
  static std::vector<std::string> Names(const EntryNode* head) {
    std::vector<std::string> names;
    const EntryNode* prev = nullptr;
    for (const EntryNode* node = head; node != nullptr; node = node->Next) {
      EXPECT_EQ(node->Prev, prev) << node->Name.Str();
      names.push_back(node->Name.Str());
      prev = node;
    }
    return names;
  }

  test_support::TempTree tree_;
  std::filesystem::path saved_cwd_;
  dos::ArenaMark mark_ = 0;
};

TEST_F(ReadEntriesTest, ListsMatchingEntriesSortedByName) {
  const test_support::HostEntry sub = {"sub", test_support::TreeEntryKind::kDirectory};
  Make({"c.txt", "b.txt", "a.txt", "ab", "readme", sub});
  EntryNode* head = nullptr;
  const std::size_t arena_before = dos::EntryArenaInUse();
  EXPECT_EQ(ReadEntries("*.*", 0, head), 5);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->Prev, nullptr);
  EXPECT_EQ(Names(head), (std::vector<std::string>{"A.TXT", "AB", "B.TXT", "C.TXT", "README"}));
  EXPECT_GE(dos::EntryArenaInUse() - arena_before, 5 * sizeof(EntryNode));

  // The attribute reaches the search unchanged: 10h admits directories, "." and ".." too.
  head = nullptr;
  EXPECT_EQ(ReadEntries("*.*", dos::kAttrDirectory, head), 8);
  EXPECT_EQ(Names(head), (std::vector<std::string>{".", "..", "A.TXT", "AB", "B.TXT", "C.TXT",
                                                   "README", "SUB"}));

  head = nullptr;
  EXPECT_EQ(ReadEntries("*.TXT", 0, head), 3);
  EXPECT_EQ(Names(head), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
}

TEST_F(ReadEntriesTest, OneEntryHasNoNeighbours) {
  Make({"only.txt"});
  EntryNode* head = nullptr;
  EXPECT_EQ(ReadEntries("*.*", 0, head), 1);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->Name, std::string_view("ONLY.TXT"));
  EXPECT_EQ(head->Next, nullptr);
  EXPECT_EQ(head->Prev, nullptr);
}

TEST_F(ReadEntriesTest, NothingFoundLeavesHeadAndArenaAlone) {
  Make({"a.txt"});
  EntryNode sentinel;
  for (const char* mask : {"*.ZZZ", "NOSUCH\\*.*", "NOSUCH/X/*.*", "Q:\\*.*", ""}) {
    SCOPED_TRACE(mask);
    EntryNode* head = &sentinel;
    const std::size_t arena_before = dos::EntryArenaInUse();
    EXPECT_EQ(ReadEntries(mask, 0, head), 0);
    EXPECT_EQ(head, &sentinel);
    EXPECT_EQ(dos::EntryArenaInUse(), arena_before);
  }
}

// Running out of arena mid-list ends the program with run-time error 203, like any exhausted
// heap; only the child of the death test runs with the small capacity.
TEST_F(ReadEntriesTest, ArenaExhaustedIsRunTimeError203) {
  Make({"a.txt", "b.txt", "c.txt"});
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The child made its own directory in SetUp and ends without TearDown: the run time's
        // exit handlers remove it.
        static std::string child_dir;
        child_dir = tree_.Path();
        std::atexit([] { test_support::RemoveTree(child_dir); });
        dos::SetEntryArenaCapacity(dos::EntryArenaInUse() + 2 * sizeof(EntryNode));
        EntryNode* head = nullptr;
        ReadEntries("*.*", 0, head);
      },
      ::testing::ExitedWithCode(203), "Runtime error 203 at ");
}

}  // namespace
}  // namespace dirpick
