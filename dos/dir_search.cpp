// Find first / find next over the host file system. A mask is a DOS path: its directory parts
// are resolved to a host directory (dos_path.cpp), and its last part becomes the 11-byte
// template that every entry's 8.3 name is matched against; which entries the search attribute
// admits is the listing rule of dos_internal.h. Each search holds the name table of its
// directory until it ends, so the record only carries the search's number and its position. A
// search walks its table from the start and gives back the memory of the entries it has
// passed; a record that goes back behind them (a copy kept from earlier) has the directory read
// again. The path resolution's look-up of one entry by its DOS name reads a table here too, so
// that the search is the name table's only client.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/name_table/name_table.h"

namespace dos {
namespace {

using internal::Name11;
using internal::NameTable;
using internal::TableCursor;

// Positions 0 and 1 of a search are the "." and ".." entries; the table's entries follow.
constexpr std::uint32_t kFirstTablePosition = 2;

// The host names a kept listing holds: those of the entries its search found whose host name
// is not simply their DOS name in lower case (aliases, names in capitals or beyond ASCII), in
// the order found, by entry number. The others need nothing kept, so a folder of plain
// lower-case 8.3 names keeps nothing at all and its search gives its table back as it goes.
struct KeptNames {
  std::vector<std::uint32_t> numbers;  // entry numbers, ascending
  std::vector<std::uint32_t> ends;     // the end of each one's name in `names`
  std::string names;                   // the host names, back to back
};

// One search in progress.
struct OpenSearch {
  std::uint32_t id = 0;   // the number in the search records of this search
  std::string directory;  // host path of the directory searched, "/" for the root
  NameTable table;        // every entry of the directory with its DOS name
  TableCursor next;       // where the walk of the table goes on (the entry after the last found)
  TableCursor found{0xFFFFFFFF, 0};  // the entry found last, for FoundHostName; none at first
  Name11 search_template{};          // the last part of the mask in fixed form
  std::uint8_t request = 0;          // the search attribute without its ignored bits
  bool dot_entries = false;          // "." and ".." may be listed (not in the root)
  bool matches_every_name = false;   // the template is all '?' ("*.*"): no name to compare
  KeptNames kept_names;              // what the kept listing will hold, while keeping is on
  bool kept_from_start = false;      // keeping was on for every entry found: kept_names is whole
  bool last_kept = false;            // the entry found last went into kept_names
};

// The listing kept after its search ended, while keeping is on.
struct KeptListing {
  bool keep = false;                   // SetKeepLastListing
  bool held = false;                   // a listing is kept
  std::uint32_t listing = kNoListing;  // the number of the search it was read for
  std::string directory;               // its host directory
  KeptNames names;                     // the host names it holds
};

// The directory search's state: the searches open now, the kept listing and the last status.
struct DirectorySearches {
  std::vector<std::unique_ptr<OpenSearch>> open;  // searches not yet ended or closed
  std::uint32_t next_id = 1;                      // number of the next search, never 0
  std::uint8_t last_status = kDosOk;              // what DosError reports
  KeptListing kept;
};

DirectorySearches searches;

// The open search a record belongs to, or none.
OpenSearch* SearchOf(const SearchRec& rec) {
  if (rec.search_id == 0) return nullptr;
  for (const auto& search : searches.open) {
    if (search->id == rec.search_id) return search.get();
  }
  return nullptr;
}

// Reads the directory of a search again into a fresh table, for a record that goes back behind
// the entries the search gave back; a directory that cannot be read leaves the table empty.
void ReadTableAgain(OpenSearch& search) {
  internal::FreeNameTable(search.table);
  internal::ReadNameTable(search.directory, search.table);  // a failure leaves it empty
  search.next = TableCursor{};
  search.found = TableCursor{0xFFFFFFFF, 0};
}

// The walk's position at entry i of a search's table, read again when the entry was given
// back.
TableCursor PlaceInTable(OpenSearch& search, std::uint32_t i) {
  if (i < search.table.released_below) ReadTableAgain(search);
  if (search.next.entry == i && i < search.table.count) return search.next;
  return internal::CursorAt(search.table, i);
}

// True when an entry's host name is its DOS name in lower case, so that a kept listing need not
// hold it: a plain lower-case 8.3 name that claimed itself. In a table of nothing but such
// names, as the numbering found, every entry is one.
bool HostNameIsLowerDosName(const NameTable& table, const TableCursor& at) {
  if (table.all_lower_short) return true;
  return table.tails[at.entry] == internal::kClaimsOwnName &&
         internal::IsLowerCaseShortName(internal::HostNameUnder(table, at));
}

// Makes room in a kept listing's names for every entry of a table at once: the room is address
// space the system gives pages to only as names arrive, and the names never move, so that the
// peak of a search that keeps them all holds no second copy of them.
void ReserveKeptNames(KeptNames& names, const NameTable& table) {
  names.numbers.reserve(table.count);
  names.ends.reserve(table.count);
  names.names.reserve(table.pool_bytes);
}

// Adds the host name of the table's entry under the cursor to a kept listing's names.
void KeepHostName(KeptNames& names, const NameTable& table, const TableCursor& at) {
  names.numbers.push_back(at.entry + kFirstTablePosition);
  names.names.append(internal::HostNameUnder(table, at));
  names.ends.push_back(static_cast<std::uint32_t>(names.names.size()));
}

// The names of every entry of a table that a kept listing must hold, for a search during which
// keeping was turned on: which entries it found before is not known, so all of them count.
KeptNames AllKeptNamesOf(const NameTable& table) {
  KeptNames names;
  for (TableCursor at = internal::CursorAt(table, 0); at.entry < table.count;
       internal::StepCursor(table, at)) {
    if (!HostNameIsLowerDosName(table, at)) KeepHostName(names, table, at);
  }
  return names;
}

// Ends the search with the given number and frees its table; while keeping is on, the host names
// it found become the kept listing.
void CloseSearch(std::uint32_t id) {
  auto& open = searches.open;
  const auto found =
      std::find_if(open.begin(), open.end(), [id](const auto& search) { return search->id == id; });
  if (found == open.end()) return;
  OpenSearch& search = **found;
  KeptListing& kept = searches.kept;
  if (kept.keep) {
    if (!search.kept_from_start) {
      // Keeping was turned on during the search: the entries found before it are read again.
      ReadTableAgain(search);
      search.kept_names = AllKeptNamesOf(search.table);
    }
    kept.names = std::move(search.kept_names);
    kept.listing = id;
    kept.directory = std::move(search.directory);
    kept.held = true;
  }
  internal::FreeNameTable(search.table);
  open.erase(found);
}

// Puts a found entry into the record, its name already written; the details wait for
// FillEntryDetails.
void FillRecordAfterName(SearchRec& rec, std::uint8_t attr, std::uint32_t position) {
  rec.Attr = attr;
  rec.Time = 0;
  rec.Date = 0;
  rec.Size = 0;
  rec.next_index = position + 1;
}

// Puts a found entry into the record.
void FillRecord(SearchRec& rec, const Name11& name, std::uint8_t attr, std::uint32_t position) {
  internal::WriteDisplayForm(name, rec.Name);
  FillRecordAfterName(rec, attr, position);
}

// Writes the DOS name of the entry under the cursor into the record when it matches the
// search's template; false when it has no DOS name or does not match.
bool WriteMatchingName(const OpenSearch& search, const TableCursor& at, SearchRec& rec) {
  const NameTable& table = search.table;
  // Under "*.*" a name that claimed its own shows as it stands, with no fixed form worked out.
  if (search.matches_every_name && table.tails[at.entry] == internal::kClaimsOwnName &&
      internal::WriteClaimedDisplayForm(internal::HostNameUnder(table, at), rec.Name)) {
    return true;
  }
  Name11 name;
  if (!internal::DosNameUnder(table, at, name)) return false;
  if (!search.matches_every_name && !internal::MatchesTemplate(search.search_template, name)) {
    return false;
  }
  internal::WriteDisplayForm(name, rec.Name);
  return true;
}

// Finds the next match of a search from the record's position; kDosOk or kDosNoMoreFiles. The
// entries before the one found are given back; while keeping is on, the host name of the one
// found goes into the kept names first unless it is its DOS name in lower case.
std::uint8_t Advance(OpenSearch& search, SearchRec& rec) {
  search.last_kept = false;
  for (std::uint32_t position = rec.next_index; position < kFirstTablePosition; ++position) {
    const Name11 name = internal::FixedFormOf(position == 0 ? "." : "..");
    if (search.dot_entries && internal::MatchesTemplate(search.search_template, name)) {
      FillRecord(rec, name, kAttrDirectory, position);
      return kDosOk;
    }
  }
  const std::uint32_t start = std::max(rec.next_index, kFirstTablePosition) - kFirstTablePosition;
  const NameTable& table = search.table;
  TableCursor at = PlaceInTable(search, start);
  for (; at.entry < table.count; internal::StepCursor(table, at)) {
    const std::uint8_t attr =
        internal::ListingAttrOf(internal::KindUnder(table, at), internal::HostNameUnder(table, at));
    if (!internal::Admits(search.request, attr)) continue;
    if (!WriteMatchingName(search, at, rec)) continue;
    FillRecordAfterName(rec, attr, at.entry + kFirstTablePosition);
    if (searches.kept.keep && !HostNameIsLowerDosName(table, at)) {
      KeepHostName(search.kept_names, table, at);
      search.last_kept = true;
    }
    if (internal::WorthGivingBack(table, at.offset)) {
      internal::GiveBackEntriesBefore(search.table, at.entry);
    }
    search.found = at;
    internal::StepCursor(table, at);
    search.next = at;
    return kDosOk;
  }
  search.next = at;
  return kDosNoMoreFiles;
}

// Starts a search; the status of FindFirst.
std::uint8_t StartSearch(const char* mask, std::uint8_t attr, SearchRec& rec) {
  auto search = std::make_unique<OpenSearch>();
  std::string last;
  std::uint8_t status = internal::ResolveDosPath(mask, false, search->directory, last);
  if (status != kDosOk) return status;
  status = internal::BuildSearchTemplate(last, search->search_template);
  if (status != kDosOk) return status;
  Name11 every_name;
  every_name.fill('?');
  search->matches_every_name = search->search_template == every_name;
  search->request = internal::RequestOf(attr);
  if (internal::AsksForLabelOnly(search->request)) return kDosNoMoreFiles;
  search->dot_entries =
      (search->request & kAttrDirectory) != 0 && !internal::IsRootDirectory(search->directory);
  if (!internal::ReadNameTable(search->directory, search->table)) return kDosPathNotFound;
  search->next = TableCursor{};
  search->kept_from_start = searches.kept.keep;
  if (search->kept_from_start) ReserveKeptNames(search->kept_names, search->table);
  search->id = searches.next_id++;
  if (searches.next_id == 0) searches.next_id = 1;
  rec.search_id = search->id;
  rec.next_index = 0;
  status = Advance(*search, rec);
  if (status != kDosOk) {
    internal::FreeNameTable(search->table);
    rec.search_id = 0;
    return status;
  }
  searches.open.push_back(std::move(search));
  return kDosOk;
}

// Whether the user cannot write the file at path, as the system decides it for the effective
// user: mode bits, the superuser, access lists, read-only mounts and immutable files.
bool UserCannotWrite(const std::string& path) {
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
}

// The DOS date and time words of a host time, in local time, held within 1980-2107.
void DosDateTimeOf(time_t when, std::uint16_t& date, std::uint16_t& time) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) local = std::tm{};
  int year = local.tm_year + 1900;
  if (year < 1980) {
    local = std::tm{};
    local.tm_mday = 1;
    year = 1980;
  } else if (year > 2107) {
    local = std::tm{};
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 59;
    year = 2107;
  }
  date = static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 |
                                    std::min(local.tm_sec, 59) / 2);
}

}  // namespace

namespace internal {

// Walks the table from its start; DOS names are unique within a directory, so the first match
// is the only one.
bool FindByDosName(const std::string& directory, std::string_view part, std::string& host_name,
                   EntryKind& kind) {
  Name11 wanted;
  if (HasWildcard(part) || BuildSearchTemplate(part, wanted) != kDosOk) {
    return false;
  }
  NameTable table;
  if (!ReadNameTable(directory, table)) return false;
  bool found = false;
  for (TableCursor at = CursorAt(table, 0); at.entry < table.count && !found;
       StepCursor(table, at)) {
    Name11 name;
    if (!DosNameUnder(table, at, name) || name != wanted) continue;
    host_name = HostNameUnder(table, at);
    kind = KindUnder(table, at);
    found = true;
  }
  FreeNameTable(table);
  return found;
}

}  // namespace internal

std::uint8_t FindFirst(const char* mask, std::uint8_t attr, SearchRec& rec) {
  FindClose(rec);
  rec.Attr = 0;
  rec.Time = 0;
  rec.Date = 0;
  rec.Size = 0;
  std::memset(rec.Name, 0, sizeof rec.Name);
  searches.last_status = StartSearch(mask, attr, rec);
  return searches.last_status;
}

std::uint8_t FindNext(SearchRec& rec) {
  OpenSearch* search = SearchOf(rec);
  std::uint8_t status = kDosNoMoreFiles;
  if (search != nullptr) {
    status = Advance(*search, rec);
    if (status != kDosOk) FindClose(rec);
  }
  searches.last_status = status;
  return status;
}

void FindClose(SearchRec& rec) {
  if (rec.search_id != 0) CloseSearch(rec.search_id);
  rec.search_id = 0;
  rec.next_index = 0;
}

std::uint8_t DosError() {
  return searches.last_status;
}

std::string HostPathOf(const SearchRec& rec) {
  OpenSearch* search = SearchOf(rec);
  if (search == nullptr || rec.next_index == 0) return {};
  const std::uint32_t position = rec.next_index - 1;
  if (position < kFirstTablePosition) {
    return internal::JoinHostPath(search->directory, position == 0 ? "." : "..");
  }
  const std::uint32_t i = position - kFirstTablePosition;
  const TableCursor at = PlaceInTable(*search, i);
  if (at.entry >= search->table.count) return {};
  return internal::JoinHostPath(search->directory, internal::HostNameUnder(search->table, at));
}

std::string_view FoundHostName(const SearchRec& rec) {
  OpenSearch* search = SearchOf(rec);
  if (search == nullptr || rec.next_index == 0) return {};
  const std::uint32_t position = rec.next_index - 1;
  if (position < kFirstTablePosition) return position == 0 ? "." : "..";
  const std::uint32_t i = position - kFirstTablePosition;
  // The entry just found needs no walk from its mark.
  const TableCursor at =
      search->found.entry == i && i >= search->table.released_below && i < search->table.count
          ? search->found
          : PlaceInTable(*search, i);
  if (at.entry >= search->table.count) return {};
  return internal::HostNameUnder(search->table, at);
}

std::uint8_t FillEntryDetails(SearchRec& rec) {
  const std::string path = HostPathOf(rec);
  if (path.empty()) return kDosNoMoreFiles;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return kDosFileNotFound;
  rec.Size = S_ISREG(status.st_mode)
                 ? static_cast<std::uint32_t>(std::min<std::uint64_t>(
                       static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0)), UINT32_MAX))
                 : 0;
  DosDateTimeOf(status.st_mtime, rec.Date, rec.Time);
  if (UserCannotWrite(path)) {
    rec.Attr |= kAttrReadOnly;
  } else {
    rec.Attr &= static_cast<std::uint8_t>(~kAttrReadOnly);
  }
  return kDosOk;
}

void SetKeepLastListing(bool keep) {
  KeptListing& kept = searches.kept;
  kept.keep = keep;
  if (!keep && kept.held) kept = KeptListing{};
}

std::uint32_t ListingOf(const SearchRec& rec) {
  return rec.search_id;
}

std::uint32_t EntryNumberOf(const SearchRec& rec) {
  return rec.next_index == 0 ? kNoEntryNumber : rec.next_index - 1;
}

bool KeepsHostNameOf(const SearchRec& rec) {
  const OpenSearch* search = SearchOf(rec);
  return search != nullptr && search->last_kept;
}

bool KeptListingDirectory(std::uint32_t listing, std::string& directory) {
  const KeptListing& kept = searches.kept;
  if (!kept.held || listing != kept.listing) return false;
  directory = kept.directory;
  return true;
}

bool KeptListingEntry(std::uint32_t listing, std::uint32_t number, std::string& directory,
                      std::string& host_name) {
  const KeptListing& kept = searches.kept;
  if (!kept.held || listing != kept.listing) return false;
  if (number < kFirstTablePosition) {
    host_name = number == 0 ? "." : "..";
  } else {
    const std::vector<std::uint32_t>& numbers = kept.names.numbers;
    const auto at = std::lower_bound(numbers.begin(), numbers.end(), number);
    if (at == numbers.end() || *at != number) return false;
    const auto i = static_cast<std::size_t>(at - numbers.begin());
    const std::uint32_t begin = i == 0 ? 0 : kept.names.ends[i - 1];
    host_name.assign(kept.names.names, begin, kept.names.ends[i] - begin);
  }
  directory = kept.directory;
  return true;
}

}  // namespace dos
