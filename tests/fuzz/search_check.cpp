// The directory search under any host names: the input gives up to fifteen host names (some
// made as directories) and up to four masks. Each name's alias basis, and the 8.3 form of one
// that is valid, must come out the same whichever way they are worked out, and the DOS names
// the same however the sort splits the names. The DOS names must be
// valid, upper-case and unique whatever order the names come in, a name that is already a valid 8.3
// name once upper-cased and has no case twin must keep it, "*.*" must list every entry of a real
// directory holding the names, and each mask must list exactly what its template matches.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/name_table/name_table.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzz_check {
namespace {

using dos::internal::Name11;

// The search attribute that admits every kind of entry the host shows.
constexpr std::uint8_t kEverything = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
constexpr std::size_t kMaxMasks = 4;

// Punctuation that 8.3 names may hold besides letters, digits and bytes from 80h up.
constexpr std::string_view kShortNamePunctuation = "!#$%&'()-@^_`{}~";

// A copy of some bytes in a heap block of exactly their size, so that reading one byte past
// the end is caught by the address checker (a std::string keeps a terminator there).
class ExactBytes {
 public:
  explicit ExactBytes(std::string_view text)
      : size_(text.size()), bytes_(new char[text.size() == 0 ? 1 : text.size()]) {
    std::memcpy(bytes_.get(), text.data(), text.size());
  }
  std::string_view View() const { return {bytes_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

// The case read from the input.
struct SearchCase {
  std::vector<HostEntry> entries;
  std::vector<std::string> masks;
};

// Reads the case; any input gives one.
SearchCase ReadCase(const std::uint8_t* data, std::size_t size) {
  InputReader in{data, size};
  SearchCase c;
  const std::uint8_t head = in.Byte();
  const int name_count = head & 0x0F;
  const std::uint16_t directories = static_cast<std::uint16_t>(in.Int16());
  for (int i = 0; i < name_count; ++i) {
    const std::uint8_t length = in.Byte();
    const bool directory = ((directories >> i) & 1) != 0;
    c.entries.push_back(
        {in.Bytes(length), directory ? TreeEntryKind::kDirectory : TreeEntryKind::kFile});
  }
  const std::size_t mask_count = std::min<std::size_t>(in.Byte(), kMaxMasks);
  for (std::size_t i = 0; i < mask_count; ++i) {
    const std::uint8_t length = in.Byte();
    c.masks.push_back(in.Bytes(length % 64));
  }
  return c;
}

// True for a byte an 8.3 name may hold.
bool IsShortNameByte(std::uint8_t byte) {
  if (byte >= 0x80) return true;
  if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return true;
  return kShortNamePunctuation.find(static_cast<char>(byte)) != std::string_view::npos;
}

// True for a valid 8.3 name: 1 to 8 name bytes, then optionally a dot and 1 to 3 extension
// bytes, every byte allowed and already in its DOS upper-case form.
bool IsUpperShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view primary = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (primary.empty() || primary.size() > 8) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
  for (const std::string_view part : {primary, extension}) {
    for (const char c : part) {
      const auto byte = static_cast<std::uint8_t>(c);
      if (!IsShortNameByte(byte) || dos::internal::DosUpper(byte) != byte) return false;
    }
  }
  return true;
}

// The ASCII upper-case form of a name made only of bytes 20h..7Eh, or an empty string.
std::string AsciiUpper(const std::string& name) {
  std::string upper;
  for (const char c : name) {
    if (c < 0x20 || c > 0x7E) return {};
    upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return upper;
}

// One entry as the search reports it.
struct Listed {
  std::string name;
  std::uint8_t attr = 0;
};

// Every entry the search gives for the mask and attribute, in the order given; the status of
// the first call in status.
std::vector<Listed> List(const std::string& mask, std::uint8_t attr, std::uint8_t& status) {
  std::vector<Listed> listed;
  dos::SearchRec rec;
  status = dos::FindFirst(mask.c_str(), attr, rec);
  for (std::uint8_t s = status; s == dos::kDosOk; s = dos::FindNext(rec))
    listed.push_back({rec.Name, rec.Attr});
  dos::FindClose(rec);
  return listed;
}

// An alias basis as text, "PRIMARY.EXT".
std::string BasisText(const dos::internal::AliasBasis& basis) {
  return std::string(basis.primary.data(), basis.primary_length) + "." +
         std::string(basis.extension.data(), basis.extension_length);
}

// Checks the names the layer gives a set of host names without the file system: one valid,
// upper-case, unique DOS name each, the same whatever order the names come in, and a name
// that is a valid 8.3 name once upper-cased keeps it when it has no case twin.
// Returns the DOS names in host byte order.
std::vector<std::string> CheckNames(std::vector<std::string> host_names,
                                    std::ostringstream& report) {
  for (const std::string& host : host_names) {
    const ExactBytes exact(host);
    dos::internal::ConvertedName converted;
    dos::internal::ConvertHostName(exact.View(), converted);
    if (converted.length > host.size()) Fail(report, "conversion grew a name");
  }
  std::sort(host_names.begin(), host_names.end());
  const std::vector<std::string> names = dos::internal::DosNamesForHostNames(host_names);
  std::vector<std::string> reversed_input(host_names.rbegin(), host_names.rend());
  if (dos::internal::DosNamesForHostNames(reversed_input) != names)
    Fail(report, "the DOS names depend on the order the host names come in");
  // Sorted as many small buckets, split again and again, the names come out the same.
  dos::internal::SetSortLimits({2, 1});
  const std::vector<std::string> split_names = dos::internal::DosNamesForHostNames(reversed_input);
  dos::internal::SetSortLimits(dos::internal::SortLimits{});
  if (split_names != names) Fail(report, "the DOS names depend on how the sort splits the names");
  if (names.size() != host_names.size()) {
    Fail(report, "names for " + std::to_string(host_names.size()) +
                     " host names: " + std::to_string(names.size()));
    return names;
  }
  std::set<std::string> seen;
  const bool all_ascii = std::all_of(host_names.begin(), host_names.end(),
                                     [](const std::string& h) { return !AsciiUpper(h).empty(); });
  std::map<std::string, int> upper_count;  // host names per ASCII upper-case form
  for (const std::string& host : host_names)
    ++upper_count[AsciiUpper(host)];
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& dos_name = names[i];
    if (dos_name.empty())
      Fail(report, "no DOS name for host name \"" + host_names[i] + "\"");
    else if (!IsUpperShortName(dos_name))
      Fail(report, "host name \"" + host_names[i] + "\" shows as \"" + dos_name + "\"");
    if (!dos_name.empty() && !seen.insert(dos_name).second)
      Fail(report, "DOS name \"" + dos_name + "\" shown twice");
    const std::string upper = AsciiUpper(host_names[i]);
    if (all_ascii && IsUpperShortName(upper) && upper_count[upper] == 1 && dos_name != upper)
      Fail(report, "host name \"" + host_names[i] + "\" shows as \"" + dos_name + "\", not \"" +
                       upper + "\"");
  }
  return names;
}

// Checks one mask against the listing of "*.*": its template never fails on the mask's bytes,
// and a search for it lists exactly the entries the template matches, in the same order.
void CheckMask(const std::string& mask, const std::vector<Listed>& everything,
               std::ostringstream& report) {
  const ExactBytes exact(mask);
  Name11 search_template;
  const std::uint8_t template_status =
      dos::internal::BuildSearchTemplate(exact.View(), search_template);
  std::vector<std::string> expected;
  for (const Listed& entry : everything) {
    if (dos::internal::MatchesTemplate(search_template, dos::internal::FixedFormOf(entry.name)))
      expected.push_back(entry.name);
  }
  // A mask that names a path or ends early at a zero byte is more than one last part.
  if (mask.empty() || mask.find_first_of(std::string("\\/:\0", 4)) != std::string::npos) return;
  std::uint8_t status = 0;
  const std::vector<Listed> listed = List(mask, kEverything, status);
  if (template_status != dos::kDosOk) {
    if (status == dos::kDosOk) Fail(report, "malformed mask \"" + mask + "\" lists entries");
    return;
  }
  std::vector<std::string> got;
  for (const Listed& entry : listed)
    got.push_back(entry.name);
  if (got != expected) {
    Fail(report, "mask \"" + mask + "\" lists " + std::to_string(got.size()) +
                     " entries, its template matches " + std::to_string(expected.size()));
  }
  if (got.empty() && status != dos::kDosNoMoreFiles)
    Fail(report, "mask \"" + mask + "\" finds nothing with status " + std::to_string(status));
}

}  // namespace

std::string CheckSearch(const std::uint8_t* data, std::size_t size) {
  const SearchCase c = ReadCase(data, size);
  std::ostringstream report;

  // Every name from the input, whether or not the host could hold it: converted, and its alias
  // basis the quick way the same as from the converted name.
  for (const HostEntry& entry : c.entries) {
    const ExactBytes exact(entry.name);
    dos::internal::ConvertedName converted;
    dos::internal::ConvertHostName(exact.View(), converted);
    dos::internal::AliasBasis expected, quick;
    dos::internal::MakeAliasBasis(converted, expected);
    dos::internal::AliasBasisOf(exact.View(), quick);
    if (BasisText(quick) != BasisText(expected))
      Fail(report, "the quick alias basis of \"" + entry.name + "\" is " + BasisText(quick) +
                       ", not " + BasisText(expected));
    Name11 form, claimed;
    if (dos::internal::ShortFormOf(exact.View(), form)) {
      dos::internal::ClaimedFormOf(exact.View(), claimed);
      if (claimed != form) Fail(report, "the claimed form of \"" + entry.name + "\" differs");
    }
  }

  CurrentDirectoryGuard cwd;
  const std::vector<HostEntry> created = FillScratchDirectory(c.entries);
  std::vector<std::string> host_names;
  std::map<std::string, const HostEntry*> by_host;
  for (const HostEntry& entry : created) {
    host_names.push_back(entry.name);
    by_host[entry.name] = &entry;
  }
  const std::vector<std::string> names = CheckNames(host_names, report);

  // "*.*" with every attribute lists "." and ".." (the scratch directory is not the root) and
  // then every entry under the name the layer gives it, in the byte order of the host names.
  std::uint8_t status = 0;
  const std::vector<Listed> everything = List("*.*", kEverything, status);
  std::vector<std::string> expected = {".", ".."};
  expected.insert(expected.end(), names.begin(), names.end());
  std::vector<std::string> got;
  for (const Listed& entry : everything)
    got.push_back(entry.name);
  if (got != expected) {
    Fail(report, "\"*.*\" lists " + std::to_string(got.size()) + " entries, not " +
                     std::to_string(expected.size()));
  } else {
    std::vector<std::string> sorted_hosts = host_names;
    std::sort(sorted_hosts.begin(), sorted_hosts.end());
    for (std::size_t i = 0; i < everything.size(); ++i) {
      const bool dot_entry = i < 2;
      const HostEntry* host = dot_entry ? nullptr : by_host[sorted_hosts[i - 2]];
      const bool directory = dot_entry || host->kind == TreeEntryKind::kDirectory;
      const bool hidden = !dot_entry && host->name.front() == '.';
      const std::uint8_t attr = everything[i].attr;
      if (((attr & dos::kAttrDirectory) != 0) != directory ||
          ((attr & dos::kAttrHidden) != 0) != hidden || (attr & dos::kAttrSystem) != 0)
        Fail(report, "\"" + everything[i].name + "\" has attribute " + std::to_string(attr));
    }
  }
  for (const std::string& mask : c.masks)
    CheckMask(mask, everything, report);
  return report.str();
}

}  // namespace fuzz_check
