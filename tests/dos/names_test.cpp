// DOS names: wildcard templates against 8.3 names, host names converted and upper-cased, and
// aliases numbered in host byte order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/name_table/name_table.h"

namespace dos::internal {
namespace {

enum class Outcome { kMatch, kNoMatch, kMalformed };

struct WildcardCase {
  const char* mask;
  const char* name;
  Outcome outcome;
};

// How a mask's last part fares against a name.
Outcome MatchMask(const char* mask, const char* name) {
  Name11 search_template;
  if (BuildSearchTemplate(mask, search_template) != kDosOk) return Outcome::kMalformed;
  return MatchesTemplate(search_template, FixedFormOf(name)) ? Outcome::kMatch : Outcome::kNoMatch;
}

TEST(WildcardTest, MatchesAsTheElevenByteTemplate) {
  using enum Outcome;
  const WildcardCase cases[] = {
      {"*.*", "README.TXT", kMatch},
      {"*.*", "MAKEFILE", kMatch},
      {"*.*", ".", kMatch},
      {"*.*", "..", kMatch},
      {"*", "MAKEFILE", kMatch},
      {"*", "README.TXT", kNoMatch},
      {"*.", "MAKEFILE", kMatch},
      {"*.", "README.TXT", kNoMatch},
      {"*.TXT", "README.TXT", kMatch},
      {"*.txt", "README.TXT", kMatch},
      {"*.TXT", "README.TX", kNoMatch},
      {"A*.*", "A", kMatch},
      {"A*.*", "ABC.DEF", kMatch},
      {"A*.*", "BA.TXT", kNoMatch},
      {"*1.TXT", "README.TXT", kMatch},
      {"A*B.C", "AXXX.C", kMatch},
      {"?", "A", kMatch},
      {"?", "AB", kNoMatch},
      {"A?", "A", kMatch},
      {"A?", "AB", kMatch},
      {"A?", "ABC", kNoMatch},
      {"A?", "AB.TXT", kNoMatch},
      {"A?.TXT", "A.TXT", kMatch},
      {"A?.TXT", "ABC.TXT", kNoMatch},
      {"README.T?", "README.T", kMatch},
      {"README.T?", "README.TXT", kNoMatch},
      {"*.?", "A", kMatch},
      {"*.?", "A.BC", kNoMatch},
      {"????????", "LONGNAME.EXT", kNoMatch},
      {"????????.???", "LONGNAME.EXT", kMatch},
      {"*.T*", "A.T", kMatch},
      {"LONGFILENAME.TXT", "LONGFILE.TXT", kMatch},
      {"README.TEXT", "README.TEX", kMatch},
      {"A.", "A", kMatch},
      {"A.", "A.TXT", kNoMatch},
      {"A.B.C", "A.B", kMalformed},
      {"*.*.*", "A", kMalformed},
      {"??", "..", kMatch},
  };
  for (const WildcardCase& c : cases) {
    EXPECT_EQ(MatchMask(c.mask, c.name), c.outcome) << "mask " << c.mask << ", name " << c.name;
  }
}

TEST(WildcardTest, RefusesBytesNoMaskMayHold) {
  for (const char* mask : {".TXT", "A\x01", "X+Y", "A;B", "A[1]", "A|B", "A<B", "A,B"}) {
    Name11 search_template;
    EXPECT_EQ(BuildSearchTemplate(mask, search_template), kDosFileNotFound) << mask;
  }
}

TEST(HostNameTest, ConvertsToUpperCaseCodePage437) {
  struct Case {
    const char* host;
    const char* dos;
    bool lossy;
  };
  const Case cases[] = {
      {"readme.txt", "README.TXT", false},
      {"caf\xC3\xA9.txt", "CAFE.TXT", false},   // é folds to E as the DOS table does
      {"\xC3\xBC\xC3\xA7", "\x9A\x80", false},  // ü ç to Ü Ç
      {"\xC2\xA0x", "\xFFX", false},            // no-break space is FFh
      {"\xE6\x97\xA5.txt", "_.TXT", true},      // a character code page 437 lacks
      {"a\xFF\xFE", "A__", true},               // invalid UTF-8, one '_' per byte
      {"\xC0\xAF", "__", true},                 // an overlong form is invalid
      {"\xED\xA0\x80", "___", true},            // so is a surrogate
      {"tab\tdel\x7F", "TAB_DEL_", true},       // control bytes
      {"\xE2\x98\xBA", "_", true},              // U+263A exists only as a control glyph
  };
  for (const Case& c : cases) {
    ConvertedName converted;
    ConvertHostName(c.host, converted);
    const std::string bytes(reinterpret_cast<const char*>(converted.bytes.data()),
                            converted.length);
    EXPECT_EQ(bytes, c.dos) << c.host;
    EXPECT_EQ(converted.lossy, c.lossy) << c.host;
  }
}

// A name of 1 to max_length bytes drawn from the alphabet.
std::string RandomName(std::mt19937& random, std::string_view alphabet, std::size_t max_length) {
  std::string name(1 + random() % max_length, ' ');
  for (char& c : name)
    c = alphabet[random() % alphabet.size()];
  return name;
}

// The quick way to an alias basis gives what converting the name first gives, for plain ASCII
// names of every awkward shape and for names it hands on to the conversion.
TEST(AliasTest, QuickBasisIsTheBasisOfTheConvertedName) {
  std::vector<std::string> names = {
      "longfilename_0000001.txt",
      "a.b.c",
      "a..b",
      "abc.",
      ".bashrc",
      "...",
      " .x",
      "..a.b",
      "a. b",
      "my file.txt",
      "a+b.txt",
      "x[1];y=z,w.html",
      "ctl\x01.txt",
      std::string(1, '\0'),
      "tab\there",
      "del\x7F.txt",
      "q?x",
      "star*",
      ".",
      "a.",
      ".a.",
      " ",
      "  .  .  ",
      "caf\xC3\xA9.txt",
      "bad\xFF.txt",
      std::string(251, 'x') + ".txt",
      "UPPER.lower.MiXeD",
      "1234567890.12345",
  };
  std::mt19937 random(17);
  for (int k = 0; k < 5000; ++k)
    names.push_back(RandomName(random, " ..aZ9~_+[]!\x01\x7F", 20));
  const auto text_of = [](const AliasBasis& basis) {
    return std::string(basis.primary.data(), basis.primary_length) + "." +
           std::string(basis.extension.data(), basis.extension_length);
  };
  for (const std::string& name : names) {
    ConvertedName converted;
    ConvertHostName(name, converted);
    AliasBasis expected, got;
    MakeAliasBasis(converted, expected);
    AliasBasisOf(name, got);
    ASSERT_EQ(text_of(got), text_of(expected)) << "host name \"" << name << "\"";
  }
}

// A name that claims its own 8.3 form gets the same form without the checks, whatever its case,
// punctuation, lengths or bytes beyond ASCII.
TEST(AliasTest, ClaimedFormIsTheShortForm) {
  std::vector<std::string> names = {
      "a",     "readme.txt", "README.TXT",      "MakeFile", "a.b", "12345678.123",
      "x~1.y", "{}.()",      "caf\xC3\xA9.txt", "\xC3\xBC"};
  std::mt19937 random(23);
  const std::string allowed = "abcxyzABCXYZ0189!#$%&'()-@^_`{}~";
  for (int k = 0; k < 5000; ++k) {
    std::string name = RandomName(random, allowed, 8);
    if (random() % 3 != 0) name += "." + RandomName(random, allowed, 3);
    names.push_back(name);
  }
  for (const std::string& name : names) {
    Name11 expected, got;
    ASSERT_TRUE(ShortFormOf(name, expected)) << name;
    ClaimedFormOf(name, got);
    ASSERT_EQ(std::string(got.data(), 11), std::string(expected.data(), 11)) << name;
    // Listed under "*.*", an ASCII name's shown form is written straight from the host name.
    char shown[13], expected_shown[13];
    WriteDisplayForm(expected, expected_shown);
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    ASSERT_EQ(WriteClaimedDisplayForm(name, shown), ascii) << name;
    if (ascii) {
      ASSERT_EQ(std::string(shown, 13), std::string(expected_shown, 13)) << name;
    }
  }
}

// The quick check that lets a whole table claim its own names without looking for clashes:
// exactly the valid 8.3 names that are plain ASCII without an upper-case letter.
TEST(AliasTest, LowerCaseShortNamesAreTheValidOnesWithoutCapitalsOrBytesBeyondAscii) {
  std::vector<std::string> names = {"a",      "readme.txt", "12345678.123", "x~1.y",  "{}.()",
                                    "README", "Readme.txt", "123456789",    "a.bcde", ".a",
                                    "a.",     "a.b.c",      "my file",      "a+b",    "caf\xC3\xA9",
                                    "",       "abcdefgh.",  "\xFF"};
  std::mt19937 random(31);
  for (int k = 0; k < 20000; ++k)
    names.push_back(RandomName(random, "..abAZ09~_ +[\x01\xC3", 13));
  for (const std::string& name : names) {
    Name11 form;
    const bool expected =
        ShortFormOf(name, form) && std::none_of(name.begin(), name.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c & 0x80) != 0;
        });
    ASSERT_EQ(IsLowerCaseShortName(name), expected) << "host name \"" << name << "\"";
  }
}

struct AliasCase {
  std::vector<std::string> host_names;  // one directory's names, in any order
  std::vector<std::string> dos_names;   // what it shows, in host byte order
};

TEST(AliasTest, ValidNamesClaimThemselvesAndTheRestTakeTheLowestFreeTail) {
  const AliasCase cases[] = {
      {{"readme.txt", "README.TXT", "Readme.txt"}, {"README.TXT", "README~1.TXT", "README~2.TXT"}},
      {{"longfilename.txt", "LONGFI~1.TXT", "longfilename.doc"},
       {"LONGFI~1.TXT", "LONGFI~1.DOC", "LONGFI~2.TXT"}},
      {{"a.b.c", "a..b", "abc.", ".bashrc", "..."},
       {"_~1", "BASHRC~1", "A~1.B", "AB~1.C", "ABC~1"}},
      {{"my file.txt", "a+b.txt", "x[1];y=z,w.html", "caf\xC3\xA9.txt", "cafe.txt"},
       {"A_B~1.TXT", "CAFE.TXT", "CAFE~1.TXT", "MYFILE~1.TXT", "X_1__Y~1.HTM"}},
      {{"q?x", "star*", "ctl\x01.txt", "bad\xFF.txt", "\xE6\x97\xA5.txt", "\xE6\x9C\xAC.txt"},
       {"BAD_~1.TXT", "CTL_~1.TXT", "Q_X~1", "STAR_~1", "_~1.TXT", "_~2.TXT"}},
      {{std::string(251, 'x') + ".txt"}, {"XXXXXX~1.TXT"}},
      // Lower-case 8.3 names only: each its own; one long name among them keeps clear of them.
      {{"readme.txt", "x~1.y", "12345678.123", "{}", "a.b"},
       {"12345678.123", "A.B", "README.TXT", "X~1.Y", "{}"}},
      {{"longfi~1.txt", "longfilename.txt", "longfi~2.txt"},
       {"LONGFI~3.TXT", "LONGFI~1.TXT", "LONGFI~2.TXT"}},
      // Names alike in their first 8 bytes are numbered by the bytes after them.
      {{"abcdefghb.txt", "abcdefghB.txt", "abcdefgh.txt.bak", "abcdefgha.txt"},
       {"ABCDEF~1.BAK", "ABCDEF~1.TXT", "ABCDEF~2.TXT", "ABCDEF~3.TXT"}},
  };
  for (const AliasCase& c : cases) {
    EXPECT_EQ(DosNamesForHostNames(c.host_names), c.dos_names) << c.host_names.front();
  }
}

// The numbering rule written the plain way: claims in byte order, then for each other name
// every tail from 1 up until one is free.
std::vector<std::string> PlainDosNames(std::vector<std::string> host_names) {
  std::sort(host_names.begin(), host_names.end());
  std::set<Name11> taken;
  std::vector<std::string> names(host_names.size());
  std::vector<bool> claimed(host_names.size());
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    ConvertedName converted;
    ConvertHostName(host_names[i], converted);
    Name11 form;
    if (IsValidShortName(converted, form) && taken.insert(form).second) {
      names[i] = DisplayFormOf(form);
      claimed[i] = true;
    }
  }
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    if (claimed[i]) continue;
    ConvertedName converted;
    ConvertHostName(host_names[i], converted);
    AliasBasis basis;
    MakeAliasBasis(converted, basis);
    for (std::uint32_t tail = 1;; ++tail) {
      const Name11 alias = MakeAlias(basis, tail);
      if (taken.insert(alias).second) {
        names[i] = DisplayFormOf(alias);
        break;
      }
    }
  }
  return names;
}

TEST(AliasTest, NumberingAgreesWithThePlainRuleWhereBasesShareTails) {
  // Bases alike in their first 5 or 4 bytes compete for the tails of two and three digits;
  // real names with such tails and case twins are in the way.
  std::vector<std::string> host_names = {"F0000~12.JPE", "F000~100.JPE", "F00001~3.JPE",
                                         "F0000005.JPEG", "f0000~13.jpe"};
  for (int i = 1; i <= 2500; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, i % 7 == 0 ? "F%07d.jpeg" : "f%07d.jpeg", i);
    host_names.push_back(name);
  }
  std::shuffle(host_names.begin(), host_names.end(), std::mt19937(11));
  EXPECT_EQ(DosNamesForHostNames(host_names), PlainDosNames(host_names));
}

TEST(AliasTest, LongTailsCutThePrimaryAndStayUniqueAtScale) {
  constexpr int kNames = 120000;
  std::vector<std::string> host_names;
  for (int i = 1; i <= kNames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "longname%06d.txt", i);
    host_names.push_back(name);
  }
  std::shuffle(host_names.begin(), host_names.end(), std::mt19937(7));
  const std::vector<std::string> dos_names = DosNamesForHostNames(host_names);
  ASSERT_EQ(dos_names.size(), std::size_t{kNames});
  EXPECT_EQ(dos_names[0], "LONGNA~1.TXT");
  EXPECT_EQ(dos_names[8], "LONGNA~9.TXT");
  EXPECT_EQ(dos_names[9], "LONGN~10.TXT");
  EXPECT_EQ(dos_names[99], "LONG~100.TXT");
  EXPECT_EQ(dos_names[9999], "LO~10000.TXT");
  EXPECT_EQ(dos_names[99999], "L~100000.TXT");
  EXPECT_EQ(dos_names[kNames - 1], "L~120000.TXT");
  EXPECT_EQ(std::set<std::string>(dos_names.begin(), dos_names.end()).size(), std::size_t{kNames});
}

// A name alone in its folder: what the numbering gives it when nothing competes, and the name a
// listing gives it unless something does.
TEST(LoneDosName, IsTheNameAFolderOfThatNameAloneShows) {
  struct Case {
    const char* host_name;
    const char* dos_name;
  };
  const Case cases[] = {
      {"readme.txt", "README.TXT"},
      {"README.TXT", "README.TXT"},
      {"Quarterly report 2026.pdf", "QUARTE~1.PDF"},
      {"long directory", "LONGDI~1"},
      {"a.b.c", "AB~1.C"},
      {".hidden", "HIDDEN~1"},
      {"caf\xC3\xA9.txt", "CAFE.TXT"},  // DOS upper-cases an accented letter plainly
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "__~1.TXT"},
      {"bad\xFF.txt", "BAD_~1.TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoneDosNameOf(c.host_name), c.dos_name) << c.host_name;
    EXPECT_EQ(DosNamesForHostNames({c.host_name}), std::vector<std::string>{c.dos_name})
        << c.host_name;
  }
  EXPECT_EQ(LoneDosNameOf(""), "");
  // Beside a name that comes first with the same basis, a listing numbers it on.
  EXPECT_EQ(DosNamesForHostNames({"long directory", "long dog"}),
            (std::vector<std::string>{"LONGDI~1", "LONGDO~1"}));
  EXPECT_EQ(DosNamesForHostNames({"long directory a", "long directory b"}),
            (std::vector<std::string>{"LONGDI~1", "LONGDI~2"}));
  EXPECT_EQ(LoneDosNameOf("long directory b"), "LONGDI~1");
}

}  // namespace
}  // namespace dos::internal
