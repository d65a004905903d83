// Whether a folder has anything to list, asked without a search: small trees of one awkward
// entry each (hidden, special, a link that leads nowhere or to a folder), under the search
// attributes with and without the hidden and system bits, must get the answer a full search
// gives, and folders that cannot be read say so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos.h"
#include "dos/listing.h"
#include "dos/name_table/name_table.h"
#include "tests/support/temp_tree.h"

namespace dos {
namespace {

using test_support::HostEntry;
using test_support::TreeEntryKind;

// One tree: the entries of the folder "box" (beside which "outside.txt" and "outside" lie for
// links to point at), and whether a search finds an entry in it with the directory bit alone
// and with the hidden and system bits as well.
struct TreeCase {
  const char* what;
  std::vector<HostEntry> box;  // names relative to box
  std::uint8_t plain;          // FindAnyEntry with kAttrDirectory
  std::uint8_t everything;     // with kAttrDirectory | kAttrHidden | kAttrSystem
};

constexpr std::uint8_t kEverything = kAttrDirectory | kAttrHidden | kAttrSystem;

// Every search attribute whose answer must agree with a full search's.
constexpr std::uint8_t kAttributes[] = {
    0,
    kAttrHidden,
    kAttrSystem,
    kAttrDirectory,
    kAttrDirectory | kAttrHidden,
    kAttrDirectory | kAttrSystem,
    kEverything,
    kAttrVolumeLabel,                     // the host has none
    kAttrVolumeLabel | kAttrArchive,      // nor with bits that change nothing
    kAttrVolumeLabel | kAttrHidden,       // but hidden files are still found
    kAttrReadOnly | kAttrArchive | 0x40,  // the same as 0
};

// Whether FindFirst and FindNext on the mask find an entry besides "." and "..".
std::uint8_t SearchFindsAnEntry(const char* mask, std::uint8_t attr) {
  SearchRec rec;
  std::uint8_t status = FindFirst(mask, attr, rec);
  for (; status == kDosOk; status = FindNext(rec)) {
    if (std::string(rec.Name) != "." && std::string(rec.Name) != "..") {
      FindClose(rec);
      return kDosOk;
    }
  }
  return status;
}

// Files of long names, more than one batch of directory records holds.
std::vector<HostEntry> LongNames(int count) {
  std::vector<HostEntry> entries;
  for (int i = 0; i < count; ++i)
    entries.emplace_back("entry_with_a_long_name_" + std::to_string(i) + ".txt");
  return entries;
}

// A watch that lets every reading go on; it counts the times it is asked.
bool WatchOn(void* context, std::uint64_t, std::int64_t) {
  ++*static_cast<int*>(context);
  return true;
}

// Runs the test's reading once where the caller stands and once watched, on a worker thread:
// the answers must be the same.
class ListingTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) SetListingWatch(&WatchOn, &watch_calls_);
  }
  void TearDown() override { SetListingWatch(nullptr, nullptr); }
  int watch_calls_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Reading, ListingTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Watched" : "WhereTheCallerStands";
                         });

TEST_P(ListingTest, FindAnyEntryAnswersAsASearchOfTheFolderWould) {
  const TreeCase cases[] = {
      {"empty", {}, kDosNoMoreFiles, kDosNoMoreFiles},
      {"a file", {{"a.txt"}}, kDosOk, kDosOk},
      {"a folder", {{"sub", TreeEntryKind::kDirectory}}, kDosOk, kDosOk},
      {"hidden file only", {{".hidden"}}, kDosNoMoreFiles, kDosOk},
      {"hidden folder only", {{".git", TreeEntryKind::kDirectory}}, kDosNoMoreFiles, kDosOk},
      {"FIFO only", {{"fifo", TreeEntryKind::kFifo}}, kDosNoMoreFiles, kDosOk},
      {"socket only", {{"sock", TreeEntryKind::kSocket}}, kDosNoMoreFiles, kDosOk},
      {"dangling link only",
       {{"dangling", TreeEntryKind::kLink, "nowhere"}},
       kDosNoMoreFiles,
       kDosNoMoreFiles},
      {"link to a folder", {{"up", TreeEntryKind::kLink, "../outside"}}, kDosOk, kDosOk},
      {"link to a file", {{"file", TreeEntryKind::kLink, "../outside.txt"}}, kDosOk, kDosOk},
      {"hidden link to a folder",
       {{".up", TreeEntryKind::kLink, "../outside"}},
       kDosNoMoreFiles,
       kDosOk},
      {"dangling link and a FIFO",
       {{"dangling", TreeEntryKind::kLink, "nowhere"}, {"fifo", TreeEntryKind::kFifo}},
       kDosNoMoreFiles,
       kDosOk},
      {"hidden file after a dangling link",
       {{"dangling", TreeEntryKind::kLink, "nowhere"}, {".z"}},
       kDosNoMoreFiles,
       kDosOk},
  };
  char old_cwd[PATH_MAX];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  for (const TreeCase& c : cases) {
    std::vector<HostEntry> entries = {{"box", TreeEntryKind::kDirectory},
                                      {"outside.txt"},
                                      {"outside", TreeEntryKind::kDirectory}};
    for (const HostEntry& entry : c.box)
      entries.emplace_back("box/" + entry.name, entry.kind, entry.target);
    test_support::TempTree tree;
    std::string error;
    ASSERT_TRUE(tree.Create("find-any-", entries, &error)) << c.what << ": " << error;
    const std::string box = tree.Path() + "/box";
    EXPECT_EQ(FindAnyEntry(box, kAttrDirectory), c.plain) << c.what;
    EXPECT_EQ(FindAnyEntry(box, kEverything), c.everything) << c.what;
    ASSERT_EQ(chdir(tree.Path().c_str()), 0);
    for (const std::uint8_t attr : kAttributes) {
      EXPECT_EQ(FindAnyEntry(box, attr), SearchFindsAnEntry("BOX\\*.*", attr))
          << c.what << ", attribute " << int{attr};
    }
    ASSERT_EQ(chdir(old_cwd), 0);
  }
  EXPECT_EQ(internal::NameTableBytesInUse(), 0u) << "a table was left behind";
}

TEST_P(ListingTest, FindAnyEntrySaysAFolderThatCannotBeReadIsNotFound) {
  test_support::TempTree tree;
  std::string error;
  ASSERT_TRUE(tree.Create("find-any-", {{"file.txt"}, {"fifo", TreeEntryKind::kFifo}}, &error))
      << error;
  for (const std::string& path : {tree.Path() + "/missing", tree.Path() + "/file.txt",
                                  tree.Path() + "/fifo", std::string()}) {
    EXPECT_EQ(FindAnyEntry(path, kEverything), kDosPathNotFound) << path;
  }
  // The host has no volume label: a search for it alone finds nothing before any folder is read.
  EXPECT_EQ(FindAnyEntry(tree.Path() + "/missing", kAttrVolumeLabel), kDosNoMoreFiles);
}

// A folder of several batches lists every entry, in the same order, whether it is read watched
// or not.
TEST_P(ListingTest, ASearchListsEveryEntryOfALargeFolder) {
  const std::vector<HostEntry> entries = LongNames(5000);
  test_support::TempTree tree;
  std::string error;
  ASSERT_TRUE(tree.Create("listing-", entries, &error)) << error;
  char old_cwd[PATH_MAX];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(tree.Path().c_str()), 0);
  std::vector<std::string> hosts;
  SearchRec rec;
  for (std::uint8_t status = FindFirst("*.*", 0, rec); status == kDosOk; status = FindNext(rec))
    hosts.push_back(HostPathOf(rec));
  ASSERT_EQ(chdir(old_cwd), 0);
  ASSERT_EQ(hosts.size(), entries.size());
  EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end())) << "the table's host byte order";
  EXPECT_EQ(internal::NameTableBytesInUse(), 0u);
}

// A folder read faster than its entries are visited keeps entries always waiting: the watch
// must be called all the same, or a key to give up would go unseen until the whole listing
// was visited.
TEST(ListingWatch, IsCalledWhileEntriesWaitToBeVisited) {
  const std::vector<HostEntry> entries = LongNames(5000);
  test_support::TempTree tree;
  std::string error;
  ASSERT_TRUE(tree.Create("listing-", entries, &error)) << error;
  int watch_calls = 0;
  SetListingWatch(&WatchOn, &watch_calls);
  std::size_t visited = 0;
  const internal::ListingRead read =
      internal::ReadListingWatched(tree.Path(), [&visited](std::string_view, internal::EntryKind) {
        ++visited;
        std::this_thread::sleep_for(std::chrono::microseconds(50));  // about 250 ms in all
        return true;
      });
  SetListingWatch(nullptr, nullptr);
  EXPECT_EQ(read, internal::ListingRead::kRead);
  EXPECT_EQ(visited, entries.size());
  EXPECT_GE(watch_calls, 1);
}

}  // namespace
}  // namespace dos
