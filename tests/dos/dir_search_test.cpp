// Find first / find next over a real directory built from a table of host names: the DOS
// names and attributes it shows, the attribute filter, masks with directory parts, status
// codes, two searches at once, and the details that need a stat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/name_table/name_table.h"
#include "tests/support/temp_tree.h"

namespace dos {
namespace {

using test_support::HostEntry;
using test_support::TreeEntryKind;

// One directory's worth of awkward host names.
const std::vector<HostEntry>& FixtureEntries() {
  static const std::vector<HostEntry> entries = {
      {"README.TXT"},
      {"readme.txt"},  // a case twin
      {"longfilename.txt"},
      {"a.b.c"},                         // several dots
      {".hidden"},                       // leading dot
      {"my file.txt"},                   // a blank
      {"a+b.txt"},                       // a byte 8.3 names refuse
      {"caf\xC3\xA9.txt"},               // UTF-8 that code page 437 has
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt"},  // and that it lacks
      {"bad\xFF.txt"},                   // invalid UTF-8
      {"ctl\x01.txt"},                   // a control byte
      {std::string(251, 'x') + ".txt"},  // 255 bytes
      {"ro.txt", TreeEntryKind::kReadOnlyFile},
      {"fifo", TreeEntryKind::kFifo},
      {"sock", TreeEntryKind::kSocket},
      {"dangling", TreeEntryKind::kLink, "nowhere"},
      {"goodlink", TreeEntryKind::kLink, "readme.txt"},
      {"dirlink", TreeEntryKind::kLink, "subdir"},
      {"subdir", TreeEntryKind::kDirectory},
      {"subdir/inner.txt"},
      {"subdir/Long Inner Name.txt"},
      {"long directory", TreeEntryKind::kDirectory},
      {"long directory/f.txt"},
      {".git", TreeEntryKind::kDirectory},
  };
  return entries;
}

// Builds the fixture directory in a fresh temporary folder and makes it the current one.
class DirSearchTest : public ::testing::Test {
 protected:
  // The old directory is noted before anything can fail later, because TearDown changes back to
  // it. The tests then use relative host names and DOS masks without a drive, which work because
  // the fixture is the current directory.
  void SetUp() override {
    char old_cwd[PATH_MAX];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    old_cwd_ = old_cwd;
    std::string error;
    ASSERT_TRUE(tree_.Create("dos-", FixtureEntries(), &error)) << error;
    dir_ = tree_.Path();
    chmod(dir_.c_str(), 0755);  // the death test's ordinary user must reach it
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // Both records are closed whether or not the test used them, so FindClose has to accept a
    // record without an open search. This must come before the count below, since an open search
    // holds a table.
    for (SearchRec* rec : {&rec_, &other_})
      FindClose(*rec);
    // The count also includes a kept listing, so a test that turns keeping on has to turn it off
    // again before it ends.
    EXPECT_EQ(internal::NameTableBytesInUse(), 0u) << "a search kept its table";
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
  }

  // Every name a search finds, separated by blanks, with its status.
  struct Listing {
    std::uint8_t status;
    std::string names;
  };
  Listing List(const char* mask, std::uint8_t attr, bool with_attr = false) {
    // FindFirst already puts the first match into rec_, so the loop below starts from its status
    // and appends a name before it calls FindNext. A mask that finds one name calls FindNext once,
    // and that call ends the loop.
    Listing listing{FindFirst(mask, attr, rec_), ""};
    if (listing.status != kDosOk) {
      EXPECT_EQ(rec_.search_id, 0u) << "a failed search stays open";
    }
    for (std::uint8_t status = listing.status; status == kDosOk; status = FindNext(rec_)) {
      if (!listing.names.empty()) listing.names += ' ';
      listing.names += rec_.Name;
      if (with_attr) {
        char attr_text[8];
        std::snprintf(attr_text, sizeof attr_text, "/%02X", rec_.Attr);
        listing.names += attr_text;
      }
    }
    // A listing that began well stops at the FindNext that runs out, so the last error is
    // kDosNoMoreFiles. A failed FindFirst makes no further call, and its own status must still be
    // there.
    EXPECT_EQ(DosError(), listing.status == kDosOk ? kDosNoMoreFiles : listing.status);
    return listing;
  }

  test_support::TempTree tree_;  // removed after TearDown has left it
  std::string old_cwd_;
  std::string dir_;
  SearchRec rec_;
  SearchRec other_;
};

TEST_F(DirSearchTest, ShowsEveryEntryByItsDosNameInHostByteOrder) {
  const Listing listing = List("*.*", kAttrHidden | kAttrSystem | kAttrDirectory, true);
  EXPECT_EQ(listing.status, kDosOk);
  // The order is that of the host bytes, not of the DOS names. Capitals sort before small letters,
  // so README.TXT precedes a+b.txt, and '+' (2Bh) sorts before '.' (2Eh), so A_B~1.TXT precedes
  // AB~1.C. The attributes add up: .git is hidden 02 plus directory 10, hence 12. RO.TXT shows 00
  // because the read-only bit is not known until FillEntryDetails.
  EXPECT_EQ(listing.names,
            "./10 ../10 GIT~1/12 HIDDEN~1/02 README.TXT/00 A_B~1.TXT/00 AB~1.C/00 BAD_~1.TXT/00 "
            "CAFE.TXT/00 CTL_~1.TXT/00 DIRLINK/10 FIFO/04 GOODLINK/00 LONGDI~1/10 "
            "LONGFI~1.TXT/00 MYFILE~1.TXT/00 README~1.TXT/00 RO.TXT/00 SOCK/04 SUBDIR/10 "
            "XXXXXX~1.TXT/00 __~1.TXT/00");
}

TEST_F(DirSearchTest, AttributeFilterAdmitsOnlyRequestedKinds) {
  const std::string files =
      "README.TXT A_B~1.TXT AB~1.C BAD_~1.TXT CAFE.TXT CTL_~1.TXT GOODLINK LONGFI~1.TXT "
      "MYFILE~1.TXT README~1.TXT RO.TXT XXXXXX~1.TXT __~1.TXT";
  struct Case {
    std::uint8_t attr;
    std::string names;
  };
  // Hidden, system and directory bits each add a kind to the plain files; they do not replace
  // them. An entry with two such attributes needs both bits, which is why GIT~1, a hidden
  // directory, is missing from the hidden case and from the directory case alike.
  const Case cases[] = {
      {0x00, files},
      {kAttrReadOnly | kAttrArchive | 0x40, files},  // bits that change nothing
      {kAttrHidden, "HIDDEN~1 " + files},
      {kAttrSystem,
       "README.TXT A_B~1.TXT AB~1.C BAD_~1.TXT CAFE.TXT CTL_~1.TXT FIFO GOODLINK "
       "LONGFI~1.TXT MYFILE~1.TXT README~1.TXT RO.TXT SOCK XXXXXX~1.TXT __~1.TXT"},
      {kAttrDirectory,
       ". .. README.TXT A_B~1.TXT AB~1.C BAD_~1.TXT CAFE.TXT CTL_~1.TXT DIRLINK GOODLINK "
       "LONGDI~1 LONGFI~1.TXT MYFILE~1.TXT README~1.TXT RO.TXT SUBDIR XXXXXX~1.TXT __~1.TXT"},
  };
  for (const Case& c : cases) {
    const Listing listing = List("*.*", c.attr);
    EXPECT_EQ(listing.status, kDosOk) << int{c.attr};
    EXPECT_EQ(listing.names, c.names) << "attribute " << int{c.attr};
  }
}

TEST_F(DirSearchTest, MasksResolveDirectoryPartsAndGiveDosStatusCodes) {
  const std::string r_names = "README.TXT README~1.TXT RO.TXT";
  // The host names are "Long Inner Name.txt" and "inner.txt"; 'L' (4Ch) sorts before 'i' (69h), so
  // the alias comes first.
  const std::string subdir = "LONGIN~1.TXT INNER.TXT";
  std::string deep_up;
  // 64 steps up take 192 bytes, 195 with the mask, so the cut at 255 bytes plays no part in this
  // case. The search has to refuse the path, although a single step up from subdir works.
  for (int i = 0; i < 64; ++i)
    deep_up += "..\\";
  std::string too_long;
  for (int i = 0; i < 125; ++i)
    too_long += ".\\";
  too_long += "r*.*XXXX";  // 258 bytes: cut to 255, the part after '*' does not count
  struct Case {
    std::string mask;
    std::uint8_t attr;
    std::uint8_t status;
    std::string names;
  };
  // The statuses fall into three groups. A well-formed mask that matches nothing gives
  // kDosNoMoreFiles, a malformed or empty last part gives kDosFileNotFound, and a directory part
  // that cannot be followed, including a wildcard in it or another drive, gives kDosPathNotFound.
  // A mask "*" without a dot leaves the extension blank, so it finds FIFO but not README.TXT.
  const Case cases[] = {
      {"*.TXT", 0, kDosOk,
       "README.TXT A_B~1.TXT BAD_~1.TXT CAFE.TXT CTL_~1.TXT LONGFI~1.TXT MYFILE~1.TXT "
       "README~1.TXT RO.TXT XXXXXX~1.TXT __~1.TXT"},
      {"*", kAttrSystem, kDosOk, "FIFO GOODLINK SOCK"},
      {"r*.*", 0, kDosOk, r_names},
      {"README.TXT", 0, kDosOk, "README.TXT"},
      {"readme~1.txt", 0, kDosOk, "README~1.TXT"},
      {"??", kAttrDirectory, kDosOk, ". .."},
      {"subdir\\*.*", 0, kDosOk, subdir},
      {"SuBdIr/*.*", 0, kDosOk, subdir},
      {"dirlink\\*.*", 0, kDosOk, subdir},
      {"subdir\\*.*", kAttrDirectory, kDosOk, ". .. " + subdir},
      {"LONGDI~1\\*.*", 0, kDosOk, "F.TXT"},
      {"subdir\\..\\r*.*", 0, kDosOk, r_names},
      {".\\r*.*", 0, kDosOk, r_names},
      {"c:r*.*", 0, kDosOk, r_names},
      {too_long, 0, kDosOk, r_names},
      {"NOTHERE.EXT", 0, kDosNoMoreFiles, ""},
      {"subdir", 0, kDosNoMoreFiles, ""},  // a directory needs the directory bit
      {"subdir", kAttrDirectory, kDosOk, "SUBDIR"},
      {"subdir\\", 0, kDosNoMoreFiles, ""},
      {"*.*", kAttrVolumeLabel, kDosNoMoreFiles, ""},
      {"A.B.C", 0, kDosFileNotFound, ""},
      {".X", 0, kDosFileNotFound, ""},
      {"", 0, kDosFileNotFound, ""},
      {"missing\\*.*", 0, kDosPathNotFound, ""},
      {"readme.txt\\*.*", 0, kDosPathNotFound, ""},  // a file used as a directory
      {"sub*\\*.*", 0, kDosPathNotFound, ""},
      {"sub.d.x\\*.*", 0, kDosPathNotFound, ""},
      {"D:*.*", 0, kDosPathNotFound, ""},
      {"1:\\*.*", 0, kDosPathNotFound, ""},
      {deep_up + "*.*", 0, kDosPathNotFound, ""},
  };
  for (const Case& c : cases) {
    const Listing listing = List(c.mask.c_str(), c.attr);
    EXPECT_EQ(listing.status, c.status) << c.mask;
    EXPECT_EQ(listing.names, c.names) << c.mask;
  }
  // A null mask is answered like the empty one above and must not be read.
  EXPECT_EQ(FindFirst(nullptr, 0, rec_), kDosFileNotFound);
}

TEST_F(DirSearchTest, RootHasNoDotEntries) {
  // Drive C: stands for the host's root, so this test relies on the machine having a /tmp there.
  const Listing listing = List("C:\\*.*", kAttrDirectory);
  ASSERT_EQ(listing.status, kDosOk);
  EXPECT_NE(listing.names.substr(0, 2), ". ");
  // Blanks are put around both the list and the name so that a whole name is matched: "TMPDIR"
  // alone would not satisfy it.
  EXPECT_NE((" " + listing.names + " ").find(" TMP "), std::string::npos) << listing.names;
}

TEST_F(DirSearchTest, TwoSearchesAtOnceKeepTheirOwnPlaces) {
  ASSERT_EQ(FindFirst("r*.*", 0, rec_), kDosOk);
  ASSERT_EQ(FindFirst("subdir\\*.*", 0, other_), kDosOk);
  // The copy stands on the first entry but shares the search with rec_. When rec_ reaches the end
  // the search is over for both, so the copy finds nothing more below, even though it had two
  // names to go.
  SearchRec copy = rec_;  // a copy goes on from where the record was
  std::string a = rec_.Name, b = other_.Name;
  // The first search has three names and the second two. In the second round rec_ moves to RO.TXT
  // while other_ runs out, so one search ends in the middle of the other and must not disturb it.
  while (FindNext(rec_) == kDosOk) {
    a += std::string(" ") + rec_.Name;
    if (FindNext(other_) == kDosOk) b += std::string(" ") + other_.Name;
  }
  EXPECT_EQ(a, "README.TXT README~1.TXT RO.TXT");
  EXPECT_EQ(b, "LONGIN~1.TXT INNER.TXT");
  EXPECT_EQ(FindNext(rec_), kDosNoMoreFiles) << "past the end stays at the end";
  EXPECT_EQ(FindNext(copy), kDosNoMoreFiles) << "the search ended with its first record";
  // Starting a new search on a record drops the one it held.
  ASSERT_EQ(FindFirst("*.TXT", 0, other_), kDosOk);
  // The "*.TXT" search is still open here. If its table were not dropped, FindClose in TearDown
  // would reach just the newer search and the byte count there would not be zero.
  ASSERT_EQ(FindFirst("*.C", 0, other_), kDosOk);
  EXPECT_STREQ(other_.Name, "AB~1.C");
}

// Local time as a host time.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // With -1 mktime works out for itself whether daylight saving applies. A fixed 0 could shift a
  // summer time by an hour, and the DOS fields compared later hold local time.
  local.tm_isdst = -1;
  return mktime(&local);
}

// Sets a host file's modification time.
void SetModified(const char* path, time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  // The first element is the access time and the second the modification time; both get the same
  // value. A failed assertion here leaves just this helper, and the calling test goes on.
  ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0);
}

TEST_F(DirSearchTest, DetailsComeFromOneStatOfTheHostEntry) {
  const int fd = open("longfilename.txt", O_WRONLY);
  ASSERT_EQ(write(fd, "hello", 5), 5);
  close(fd);
  SetModified("longfilename.txt", LocalTime(2001, 2, 3, 4, 5, 6));
  SetModified("README.TXT", LocalTime(1975, 6, 1, 12, 0, 0));

  ASSERT_EQ(FindFirst("longfi~1.txt", 0, rec_), kDosOk);
  EXPECT_EQ(rec_.Size, 0u) << "the listing does not stat";
  EXPECT_EQ(HostPathOf(rec_), dir_ + "/longfilename.txt");
  ASSERT_EQ(FillEntryDetails(rec_), kDosOk);
  EXPECT_EQ(rec_.Size, 5u);
  // The year is counted from 1980 in the bits from 9 up, with the month from bit 5 and the day
  // below: 2001 gives 21. In the time, seconds are stored in steps of two, so 6 becomes 3.
  EXPECT_EQ(rec_.Date, (21 << 9) | (2 << 5) | 3);
  EXPECT_EQ(rec_.Time, (4 << 11) | (5 << 5) | 3);

  ASSERT_EQ(FindFirst("README.TXT", 0, rec_), kDosOk);
  ASSERT_EQ(FillEntryDetails(rec_), kDosOk);
  // The whole date is held, not just the year: 1 June 1975 becomes 1 January 1980, so the month is
  // 1 and not 6.
  EXPECT_EQ(rec_.Date, (0 << 9) | (1 << 5) | 1) << "dates before 1980 are held at 1980";

  ASSERT_EQ(FindFirst("FIFO", kAttrSystem, rec_), kDosOk);
  ASSERT_EQ(FillEntryDetails(rec_), kDosOk) << "a FIFO is never opened";
  EXPECT_EQ(rec_.Attr, kAttrSystem);

  ASSERT_EQ(FindFirst("subdir\\*.*", kAttrDirectory, rec_), kDosOk);
  EXPECT_STREQ(rec_.Name, ".");
  EXPECT_EQ(HostPathOf(rec_), dir_ + "/subdir/.");
  ASSERT_EQ(FindNext(rec_), kDosOk);
  EXPECT_EQ(HostPathOf(rec_), dir_ + "/subdir/..");
  ASSERT_EQ(FindNext(rec_), kDosOk);
  EXPECT_EQ(HostPathOf(rec_), dir_ + "/subdir/Long Inner Name.txt");
  // The empty loop runs the search to its end, which is the state the next two checks need.
  while (FindNext(rec_) == kDosOk) {
  }
  EXPECT_EQ(HostPathOf(rec_), "") << "an ended search holds no entry";
  EXPECT_EQ(FillEntryDetails(rec_), kDosNoMoreFiles);
}

// The read-only bit of RO.TXT and README.TXT as the current user sees them.
int ReadOnlyBits() {
  SearchRec rec;
  int bits = 0;
  for (const char* name : {"RO.TXT", "README.TXT"}) {
    if (FindFirst(name, 0, rec) != kDosOk || FillEntryDetails(rec) != kDosOk) return -1;
    // RO.TXT is asked first and ends up in the higher bit, so read-only followed by writable gives
    // 0b10. This packing depends on kAttrReadOnly being the value 1. The result also serves as a
    // child's exit code.
    bits = bits << 1 | (rec.Attr & kAttrReadOnly);
  }
  FindClose(rec);
  return bits;
}

using DirSearchDeathTest = DirSearchTest;

// The bit depends on who asks, not on the file mode alone. The superuser therefore expects 0b00,
// and the ordinary case is tried in a child, since a process that gives up its user cannot take it
// back. The child drops the group first, because without superuser rights it could no longer do
// so, and the alarm ends it if a call hangs.
TEST_F(DirSearchDeathTest, ReadOnlyIsWhatTheUserCannotWrite) {
  ASSERT_EQ(chmod("README.TXT", 0666), 0);  // writable by anyone, RO.TXT by no one
  if (geteuid() != 0) {
    EXPECT_EQ(ReadOnlyBits(), 0b10);
    return;
  }
  EXPECT_EQ(ReadOnlyBits(), 0b00) << "the superuser writes every file";
  // An ordinary user, in a child process.
  EXPECT_EXIT(
      {
        alarm(10);
        if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(99);
        std::_Exit(ReadOnlyBits());
      },
      ::testing::ExitedWithCode(0b10), "");
}

TEST_F(DirSearchTest, CurrentDirectoryDeeperThanThePathLimitIsSearched) {
  const std::string part(200, 'd');
  constexpr int kDepth = 22;  // over 4400 bytes of path
  // Each level is made and entered by its relative name, so no single call sees a path longer than
  // the limit. The total is 22 times 201 bytes, or 4422, before the fixture's own path.
  for (int level = 0; level < kDepth; ++level) {
    ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(chdir(part.c_str()), 0);
  }
  close(open("deep.txt", O_CREAT | O_WRONLY, 0644));
  char cwd[PATH_MAX];
  // This checks the premise of the test: if getcwd succeeded, the searches below would not be
  // working beyond the limit.
  ASSERT_EQ(getcwd(cwd, sizeof cwd), nullptr) << "the path fits after all";

  EXPECT_EQ(List("*.*", 0).names, "DEEP.TXT");
  EXPECT_EQ(List("..\\*.*", kAttrDirectory).names, ". .. DDDDDD~1");
  EXPECT_EQ(List("..\\DDDDDD~1\\*.*", 0).names, "DEEP.TXT");
  ASSERT_EQ(FindFirst("DEEP.TXT", 0, rec_), kDosOk);
  EXPECT_EQ(FillEntryDetails(rec_), kDosOk);
  // No absolute path of usable length exists here, so the answer is relative to the current
  // directory, unlike the dir_ paths that the next test expects.
  EXPECT_EQ(HostPathForDosPath("deep.txt"), "./deep.txt");

  ASSERT_EQ(chdir(dir_.c_str()), 0);
}

TEST_F(DirSearchTest, HostPathForDosPathFindsTheHostName) {
  struct Case {
    const char* dos_path;
    std::string host_path;
  };
  // A directory is found as well as a file, and "subdir\\.." comes back as the plain directory,
  // whereas HostPathOf keeps the "/.." of the entry it stands on. Anything that names no single
  // existing entry on this drive gives an empty string.
  const Case cases[] = {
      {"LONGFI~1.TXT", dir_ + "/longfilename.txt"},
      {"readme~1.txt", dir_ + "/readme.txt"},
      {"subdir\\LONGIN~1.TXT", dir_ + "/subdir/Long Inner Name.txt"},
      {"LONGDI~1", dir_ + "/long directory"},
      {"subdir\\..", dir_},
      {"NOPE.TXT", ""},
      {"*.TXT", ""},
      {"D:README.TXT", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HostPathForDosPath(c.dos_path), c.host_path) << c.dos_path;
}

TEST(SplitHostPathTest, GivesTheNamesBetweenSlashes) {
  struct Case {
    const char* path;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"", {}},
      {"/", {}},
      {"///", {}},
      {"/usr/lib", {"usr", "lib"}},
      {"usr//lib/", {"usr", "lib"}},
      {"./a/../b", {".", "a", "..", "b"}},
      {"/long directory/caf\xC3\xA9\\x", {"long directory", "caf\xC3\xA9\\x"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitHostPath(c.path), c.names) << "\"" << c.path << "\"";
}

// With keeping on, the table of the search that ended last stays, and every entry it found can
// be looked up by its number; turning keeping off frees it. Without it nothing stays (TearDown).
TEST_F(DirSearchTest, KeptListingGivesTheHostNamesAfterTheSearchEnds) {
  SetKeepLastListing(true);
  struct Found {
    std::uint32_t number;
    std::string dos_name;
    bool kept;  // KeepsHostNameOf
  };
  std::vector<Found> found;
  std::uint8_t status = FindFirst("*.*", kAttrDirectory, rec_);
  const std::uint32_t listing = ListingOf(rec_);
  EXPECT_NE(listing, kNoListing);
  for (; status == kDosOk; status = FindNext(rec_)) {
    EXPECT_EQ(ListingOf(rec_), listing);
    found.push_back({EntryNumberOf(rec_), rec_.Name, KeepsHostNameOf(rec_)});
  }
  // The host names kept are those that are not their DOS name in lower case; the others a
  // program works out itself, and their numbers are refused.
  struct Case {
    const char* dos_name;
    bool kept;
    const char* host_name;  // what KeptListingEntry gives; "(refused)" when it gives nothing
  };
  const Case cases[] = {
      {".", false, "."},
      {"..", false, ".."},
      {"README.TXT", true, "README.TXT"},
      {"README~1.TXT", true, "readme.txt"},
      {"LONGFI~1.TXT", true, "longfilename.txt"},
      {"LONGDI~1", true, "long directory"},
      {"RO.TXT", false, "(refused)"},
      {"SUBDIR", false, "(refused)"},
  };
  std::string directory, host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_name);
    const auto it = std::find_if(found.begin(), found.end(),
                                 [&c](const Found& f) { return f.dos_name == c.dos_name; });
    ASSERT_NE(it, found.end()) << "not listed";
    EXPECT_EQ(it->kept, c.kept);
    host = "(refused)";
    KeptListingEntry(listing, it->number, directory, host);
    EXPECT_EQ(host, c.host_name);
  }
  ASSERT_TRUE(KeptListingDirectory(listing, directory));
  EXPECT_EQ(directory, dir_);
  EXPECT_FALSE(KeptListingEntry(listing, 1'000'000, directory, host));
  EXPECT_EQ(internal::NameTableBytesInUse(), 0u) << "the listing is kept without its table";

  // A search closed early is kept too, and replaces the one before: a number of the listing
  // before is refused from then on rather than answered from the new one.
  ASSERT_EQ(FindFirst("subdir\\*.*", 0, rec_), kDosOk);
  const std::uint32_t sub_listing = ListingOf(rec_);
  const std::uint32_t first = EntryNumberOf(rec_);
  EXPECT_EQ(std::string(rec_.Name), "LONGIN~1.TXT");
  FindClose(rec_);
  EXPECT_NE(sub_listing, listing);
  ASSERT_TRUE(KeptListingEntry(sub_listing, first, directory, host));
  EXPECT_EQ(directory, dir_ + "/subdir");
  EXPECT_EQ(host, "Long Inner Name.txt");
  EXPECT_FALSE(KeptListingEntry(listing, first, directory, host));
  EXPECT_FALSE(KeptListingDirectory(listing, directory));
  SetKeepLastListing(false);
  EXPECT_FALSE(KeptListingEntry(sub_listing, first, directory, host));
  EXPECT_FALSE(KeptListingDirectory(sub_listing, directory));
  EXPECT_EQ(EntryNumberOf(SearchRec{}), kNoEntryNumber);
  EXPECT_EQ(ListingOf(SearchRec{}), kNoListing);
}

// A directory of long host names, large enough that a search gives back the memory of the
// entries it has passed, made the current one for the test.
class DirSearchGiveBackTest : public ::testing::Test {
 protected:
  static constexpr int kNames = 2000;
  void SetUp() override {
    char old_cwd[PATH_MAX];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    old_cwd_ = old_cwd;
    std::vector<HostEntry> entries;
    for (int i = 0; i < kNames; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "n%04d", (i * 7919) % kNames);  // not made in order
      host_names_.push_back(std::string(name) + std::string(190, 'x') + ".txt");
      entries.emplace_back(host_names_.back());
    }
    std::sort(host_names_.begin(), host_names_.end());
    std::string error;
    ASSERT_TRUE(tree_.Create("dos-give-back-", entries, &error)) << error;
    ASSERT_EQ(chdir(tree_.Path().c_str()), 0);
  }
  // Runs the search to its end and checks that the listing kept gives the host names of its
  // first and last entries.
  void ExpectKeptToTheEnd(std::uint32_t listing, std::uint32_t first) {
    while (FindNext(rec_) == kDosOk) {
    }
    std::string directory, host;
    ASSERT_TRUE(KeptListingEntry(listing, first, directory, host));
    EXPECT_EQ(host, host_names_[0]);
    ASSERT_TRUE(KeptListingEntry(listing, first + kNames - 1, directory, host));
    EXPECT_EQ(host, host_names_[kNames - 1]);
  }
  void TearDown() override {
    FindClose(rec_);
    FindClose(copy_);
    SetKeepLastListing(false);
    EXPECT_EQ(internal::NameTableBytesInUse(), 0u) << "a search kept its table";
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
  }

  test_support::TempTree tree_;
  std::string old_cwd_;
  std::vector<std::string> host_names_;  // in host byte order
  SearchRec rec_;
  SearchRec copy_;
};

TEST_F(DirSearchGiveBackTest, ARecordCopiedEarlierGoesOnWhereItWas) {
  ASSERT_EQ(FindFirst("*.*", 0, rec_), kDosOk);
  // Measured right after the first match, while nearly nothing has been passed, as the yardstick
  // for what is given back.
  const std::size_t held = internal::NameTableBytesInUse();
  std::vector<std::string> listed = {rec_.Name};
  // FindFirst gave entry 0, so the loop ends with rec_ on entry 1989, which is kNames - 11, and
  // ten entries are left for the count at the end.
  for (int i = 1; i < kNames - 10; ++i) {
    ASSERT_EQ(FindNext(rec_), kDosOk);
    listed.emplace_back(rec_.Name);
    if (i == 4) copy_ = rec_;
  }
  EXPECT_LT(internal::NameTableBytesInUse(), held / 2) << "the search held on to what it passed";
  EXPECT_EQ(HostPathOf(rec_), tree_.Path() + "/" + host_names_[kNames - 11]);
  // The copy stands on entry 4, long given back: it goes on from there all the same.
  EXPECT_EQ(HostPathOf(copy_), tree_.Path() + "/" + host_names_[4]);
  ASSERT_EQ(FindNext(copy_), kDosOk);
  EXPECT_EQ(listed[5], copy_.Name);
  EXPECT_EQ(HostPathOf(copy_), tree_.Path() + "/" + host_names_[5]);
  // And the record it was copied from goes on to the end.
  int rest = 0;
  while (FindNext(rec_) == kDosOk)
    ++rest;
  // A different count would mean that moving the copy had also moved this record, or that going
  // back for the copy had damaged the entries still ahead.
  EXPECT_EQ(rest, 10);
}

// Keeping the listing does not keep the table: the search still gives back what it has passed,
// and the listing holds the host names alone.
TEST_F(DirSearchGiveBackTest, KeepingFromTheStartStillGivesTheTableBack) {
  SetKeepLastListing(true);
  ASSERT_EQ(FindFirst("*.*", 0, rec_), kDosOk);
  const std::uint32_t listing = ListingOf(rec_);
  const std::uint32_t first = EntryNumberOf(rec_);
  const std::size_t held = internal::NameTableBytesInUse();
  for (int i = 1; i < kNames - 10; ++i)
    ASSERT_EQ(FindNext(rec_), kDosOk);
  EXPECT_LT(internal::NameTableBytesInUse(), held / 2) << "the search held on to what it passed";
  ASSERT_NO_FATAL_FAILURE(ExpectKeptToTheEnd(listing, first));
}

TEST_F(DirSearchGiveBackTest, KeepingTurnedOnDuringASearchKeepsEveryEntry) {
  ASSERT_EQ(FindFirst("*.*", 0, rec_), kDosOk);
  const std::uint32_t listing = ListingOf(rec_);
  const std::uint32_t first = EntryNumberOf(rec_);
  for (int i = 1; i < kNames - 10; ++i)
    ASSERT_EQ(FindNext(rec_), kDosOk);
  SetKeepLastListing(true);
  ASSERT_NO_FATAL_FAILURE(ExpectKeptToTheEnd(listing, first));
}

TEST(NameTemplateTest, MatchesNamesAsFindFirstWould) {
  struct Case {
    const char* part;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.PDF", "REPORT.PDF", true},      {"*.pdf", "REPORT.PDF", true},
      {"*.PDF", "REPORT.PD", false},      {"REPORT??.*", "REPORT12.TXT", true},
      {"REPORT??.*", "REPORT.TXT", true}, {"REPORT??.*", "RESORT12.TXT", false},
      {"*.*", "MAKEFILE", true},          {"*", "README.TXT", false},
  };
  for (const Case& c : cases) {
    NameTemplate name_template;
    ASSERT_EQ(MakeNameTemplate(c.part, name_template), kDosOk) << c.part;
    EXPECT_EQ(NameMatchesTemplate(name_template, c.name), c.matches) << c.part << " " << c.name;
  }
  // A template is made from one name part, so separators are refused along with forbidden bytes
  // and misplaced dots.
  NameTemplate ignored;
  for (const char* bad : {"A.B.C", ".X", "A|B", "DIR\\*.*", "a/b"})
    EXPECT_EQ(MakeNameTemplate(bad, ignored), kDosFileNotFound) << bad;
}

}  // namespace
}  // namespace dos
