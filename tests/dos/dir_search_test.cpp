// Find first / find next over a real directory built from a table of host names: the DOS
// names and attributes it shows, the attribute filter, masks with directory parts, status
// codes, two searches at once, and the details that need a stat.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace dos {
namespace {

enum class Make { kFile, kReadOnly, kDirectory, kFifo, kSocket, kLink };

struct HostEntry {
  std::string name;  // host path relative to the fixture directory
  Make make;
  std::string target;  // of a link
};

// One directory's worth of awkward host names.
const std::vector<HostEntry>& FixtureEntries() {
  static const std::vector<HostEntry> entries = {
      {"README.TXT", Make::kFile, ""},
      {"readme.txt", Make::kFile, ""},  // a case twin
      {"longfilename.txt", Make::kFile, ""},
      {"a.b.c", Make::kFile, ""},                         // several dots
      {".hidden", Make::kFile, ""},                       // leading dot
      {"my file.txt", Make::kFile, ""},                   // a blank
      {"a+b.txt", Make::kFile, ""},                       // a byte 8.3 names refuse
      {"caf\xC3\xA9.txt", Make::kFile, ""},               // UTF-8 that code page 437 has
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", Make::kFile, ""},  // and that it lacks
      {"bad\xFF.txt", Make::kFile, ""},                   // invalid UTF-8
      {"ctl\x01.txt", Make::kFile, ""},                   // a control byte
      {std::string(251, 'x') + ".txt", Make::kFile, ""},  // 255 bytes
      {"ro.txt", Make::kReadOnly, ""},
      {"fifo", Make::kFifo, ""},
      {"sock", Make::kSocket, ""},
      {"dangling", Make::kLink, "nowhere"},
      {"goodlink", Make::kLink, "readme.txt"},
      {"dirlink", Make::kLink, "subdir"},
      {"subdir", Make::kDirectory, ""},
      {"subdir/inner.txt", Make::kFile, ""},
      {"subdir/Long Inner Name.txt", Make::kFile, ""},
      {"long directory", Make::kDirectory, ""},
      {"long directory/f.txt", Make::kFile, ""},
      {".git", Make::kDirectory, ""},
  };
  return entries;
}

// Builds the fixture directory in a fresh temporary folder and makes it the current one.
class DirSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char old_cwd[PATH_MAX];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    old_cwd_ = old_cwd;
    std::string pattern = ::testing::TempDir() + "dosXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = std::filesystem::canonical(pattern).string();
    chmod(dir_.c_str(), 0755);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    for (const HostEntry& entry : FixtureEntries())
      Make(entry);
  }
  void TearDown() override {
    for (SearchRec* rec : {&rec_, &other_})
      FindClose(*rec);
    EXPECT_EQ(internal::NameTableBytesInUse(), 0u) << "a search kept its table";
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static void Make(const HostEntry& entry) {
    const char* name = entry.name.c_str();
    switch (entry.make) {
      case Make::kFile:
      case Make::kReadOnly: {
        const int fd = open(name, O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << entry.name;
        close(fd);
        if (entry.make == Make::kReadOnly) chmod(name, 0444);
        break;
      }
      case Make::kDirectory:
        ASSERT_EQ(mkdir(name, 0755), 0) << entry.name;
        break;
      case Make::kFifo:
        ASSERT_EQ(mkfifo(name, 0644), 0);
        break;
      case Make::kSocket: {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
        break;
      }
      case Make::kLink:
        ASSERT_EQ(symlink(entry.target.c_str(), name), 0);
        break;
    }
  }

  // Every name a search finds, separated by blanks, with its status.
  struct Listing {
    std::uint8_t status;
    std::string names;
  };
  Listing List(const char* mask, std::uint8_t attr, bool with_attr = false) {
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
    EXPECT_EQ(DosError(), listing.status == kDosOk ? kDosNoMoreFiles : listing.status);
    return listing;
  }

  std::string old_cwd_;
  std::string dir_;
  SearchRec rec_;
  SearchRec other_;
};

TEST_F(DirSearchTest, ShowsEveryEntryByItsDosNameInHostByteOrder) {
  const Listing listing = List("*.*", kAttrHidden | kAttrSystem | kAttrDirectory, true);
  EXPECT_EQ(listing.status, kDosOk);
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
  const std::string subdir = "LONGIN~1.TXT INNER.TXT";
  std::string deep_up;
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
  EXPECT_EQ(FindFirst(nullptr, 0, rec_), kDosFileNotFound);
}

TEST_F(DirSearchTest, RootHasNoDotEntries) {
  const Listing listing = List("C:\\*.*", kAttrDirectory);
  ASSERT_EQ(listing.status, kDosOk);
  EXPECT_NE(listing.names.substr(0, 2), ". ");
  EXPECT_NE((" " + listing.names + " ").find(" TMP "), std::string::npos) << listing.names;
}

TEST_F(DirSearchTest, TwoSearchesAtOnceKeepTheirOwnPlaces) {
  ASSERT_EQ(FindFirst("r*.*", 0, rec_), kDosOk);
  ASSERT_EQ(FindFirst("subdir\\*.*", 0, other_), kDosOk);
  SearchRec copy = rec_;  // a copy goes on from where the record was
  std::string a = rec_.Name, b = other_.Name;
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
  local.tm_isdst = -1;
  return mktime(&local);
}

// Sets a host file's modification time.
void SetModified(const char* path, time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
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
  EXPECT_EQ(rec_.Date, (21 << 9) | (2 << 5) | 3);
  EXPECT_EQ(rec_.Time, (4 << 11) | (5 << 5) | 3);

  ASSERT_EQ(FindFirst("README.TXT", 0, rec_), kDosOk);
  ASSERT_EQ(FillEntryDetails(rec_), kDosOk);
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
    bits = bits << 1 | (rec.Attr & kAttrReadOnly);
  }
  FindClose(rec);
  return bits;
}

using DirSearchDeathTest = DirSearchTest;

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

// Removes a directory tree below dir_fd by descriptors, which works at any depth.
void RemoveTree(int dir_fd, const char* name) {
  const int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0) {
    DIR* dir = fdopendir(fd);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names.emplace_back(entry->d_name);
      }
    }
    for (const std::string& child : names) {
      if (unlinkat(fd, child.c_str(), 0) != 0) RemoveTree(fd, child.c_str());
    }
    closedir(dir);
  }
  unlinkat(dir_fd, name, AT_REMOVEDIR);
}

TEST_F(DirSearchTest, CurrentDirectoryDeeperThanThePathLimitIsSearched) {
  const std::string part(200, 'd');
  constexpr int kDepth = 22;  // over 4400 bytes of path
  for (int level = 0; level < kDepth; ++level) {
    ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(chdir(part.c_str()), 0);
  }
  close(open("deep.txt", O_CREAT | O_WRONLY, 0644));
  char cwd[PATH_MAX];
  ASSERT_EQ(getcwd(cwd, sizeof cwd), nullptr) << "the path fits after all";

  EXPECT_EQ(List("*.*", 0).names, "DEEP.TXT");
  EXPECT_EQ(List("..\\*.*", kAttrDirectory).names, ". .. DDDDDD~1");
  EXPECT_EQ(List("..\\DDDDDD~1\\*.*", 0).names, "DEEP.TXT");
  ASSERT_EQ(FindFirst("DEEP.TXT", 0, rec_), kDosOk);
  EXPECT_EQ(FillEntryDetails(rec_), kDosOk);
  EXPECT_EQ(HostPathForDosPath("deep.txt"), "./deep.txt");

  ASSERT_EQ(chdir(dir_.c_str()), 0);
  const int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  RemoveTree(fd, part.c_str());
  close(fd);
}

TEST_F(DirSearchTest, HostPathForDosPathFindsTheHostName) {
  struct Case {
    const char* dos_path;
    std::string host_path;
  };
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

}  // namespace
}  // namespace dos
