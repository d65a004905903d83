// The name table built from host names: its records come out in host byte order however the
// sort splits them into buckets, every entry is found again from its mark, and a walk that gives
// back what it has passed holds less and less.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dos/dos_internal.h"
#include "dos/name_table/name_table_internal.h"

namespace dos::internal {
namespace {

// Builds a table of the names (all files but every seventh, a directory) in the given order.
NameTable TableOf(const std::vector<std::string>& names) {
  TableBuilder builder;
  for (std::size_t i = 0; i < names.size(); ++i)
    AddEntry(builder, names[i], i % 7 == 0 ? EntryKind::kDirectory : EntryKind::kFile);
  NameTable table;
  SortIntoOrder(builder, table);
  AssignDosNames(table);
  return table;
}

// Names in shuffled order of the shapes that stress the sort: many alike in a long beginning,
// names that begin other names, bytes from 80h up, and random bytes of every length.
std::vector<std::string> AwkwardNames() {
  std::vector<std::string> names;
  char text[64];
  for (int i = 1; i <= 3000; ++i) {
    std::snprintf(text, sizeof text, "longfilename_%07d.txt", i);
    names.emplace_back(text);
    std::snprintf(text, sizeof text, "f%07d.txt", i);
    names.emplace_back(text);
  }
  for (std::size_t length = 1; length <= 255; ++length) {
    names.emplace_back(length, 'a');  // each begins the next
    names.emplace_back(std::string(length - 1, 'a') + "\xE9");
  }
  // Alike in their first 7, 8, 9, 16 and 17 bytes, where the sort's keys begin and end.
  for (const std::size_t shared : {7u, 8u, 9u, 16u, 17u}) {
    for (int k = 0; k < 40; ++k)
      names.push_back(std::string(shared, 'k') + static_cast<char>('0' + k % 10) +
                      std::string(static_cast<std::size_t>(k / 10), 'z'));
  }
  std::mt19937 random(5);
  for (int k = 0; k < 2000; ++k) {
    std::string name(1 + random() % 255, ' ');
    for (char& c : name)
      c = static_cast<char>(1 + random() % 255);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::shuffle(names.begin(), names.end(), random);
  return names;
}

TEST(NameTableTest, RecordsComeOutInHostByteOrderHoweverTheSortSplitsThem) {
  const std::vector<std::string> shuffled = AwkwardNames();
  std::vector<std::string> sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());  // std::string orders bytes as unsigned
  // In byte order, or the reverse, the first names read share beginnings the later ones lack.
  const std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
  struct Order {
    const char* what;
    const std::vector<std::string>* names;
  };
  const Order orders[] = {{"shuffled", &shuffled}, {"in order", &sorted}, {"reversed", &reversed}};
  struct Limits {
    const char* what;
    SortLimits limits;
  };
  const Limits cases[] = {
      {"one block", {100000, 4096}},
      {"buckets of a few hundred", {500, 300}},
      {"buckets split again and again", {4, 2}},
      {"the defaults", {}},
  };
  for (const Order& order : orders) {
    for (const Limits& c : cases) {
      SCOPED_TRACE(std::string(order.what) + ", " + c.what);
      SetSortLimits(c.limits);
      NameTable table = TableOf(*order.names);
      ASSERT_EQ(table.count, sorted.size());
      std::uint32_t i = 0;
      for (TableCursor at = CursorAt(table, 0); at.entry < table.count;
           StepCursor(table, at), ++i) {
        ASSERT_EQ(at.entry, i);
        ASSERT_EQ(HostNameUnder(table, at), sorted[i]) << "entry " << i;
        const TableCursor found = CursorAt(table, i);
        ASSERT_EQ(found.offset, at.offset) << "entry " << i << " from its mark";
      }
      FreeNameTable(table);
    }
  }
  SetSortLimits(SortLimits{});
  EXPECT_EQ(NameTableBytesInUse(), 0u);
}

// Only the caller's own lists can hold a name twice; a directory cannot.
TEST(NameTableTest, NamesGivenTwiceAreAllKept) {
  std::vector<std::string> names(3000, "same.txt");
  names.insert(names.end(), {"other.txt", "a", "zzz"});
  std::shuffle(names.begin(), names.end(), std::mt19937(3));
  SetSortLimits({4, 2});
  NameTable table = TableOf(names);
  SetSortLimits(SortLimits{});
  std::vector<std::string> got;
  for (TableCursor at = CursorAt(table, 0); at.entry < table.count; StepCursor(table, at))
    got.emplace_back(HostNameUnder(table, at));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(got, names);
  FreeNameTable(table);
}

TEST(NameTableTest, AWalkGivesBackWhatItHasPassedAndKeepsTheRest) {
  std::vector<std::string> names;
  char text[64];
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(text, sizeof text, "a rather long host name number %06d.text", i);
    names.emplace_back(text);
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(9));
  NameTable table = TableOf(names);
  std::sort(names.begin(), names.end());
  const std::size_t held = NameTableBytesInUse();
  std::size_t least = held;
  std::uint32_t i = 0;
  for (TableCursor at = CursorAt(table, 0); at.entry < table.count; StepCursor(table, at), ++i) {
    ASSERT_GE(at.entry, table.released_below);
    ASSERT_EQ(HostNameUnder(table, at), names[i]) << "entry " << i;
    Name11 name;
    ASSERT_TRUE(DosNameUnder(table, at, name)) << "entry " << i;
    GiveBackEntriesBefore(table, at.entry);
    least = std::min(least, NameTableBytesInUse());
    // Every entry from the first still held on can be found again.
    if (i % 997 == 0 && table.released_below < i) {
      const TableCursor again = CursorAt(table, table.released_below);
      ASSERT_EQ(HostNameUnder(table, again), names[table.released_below]);
    }
  }
  EXPECT_GT(table.released_below, table.count / 2);
  EXPECT_LT(least, held / 4) << "the walk held on to what it had passed";
  FreeNameTable(table);
  EXPECT_EQ(NameTableBytesInUse(), 0u);
}

}  // namespace
}  // namespace dos::internal
