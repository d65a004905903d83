// Private routines of the DOS run time's directory search, shared by its sources and its tests:
// host-name conversion, 8.3 names and aliases, search templates, and the per-directory name
// table. Nothing outside dos/ and tests/dos includes this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos::internal {

// ---- Names ----------------------------------------------------------------------------------

// An 8.3 name or a search template in its fixed form: 8 name bytes, then 3 extension bytes,
// both padded with blanks ("README  TXT"); '?' in a template matches any byte.
using Name11 = std::array<char, 11>;

// A host name turned into DOS bytes: code page 437, upper-cased with the DOS table. The bytes
// past the length are left as they are: clearing them would cost more than the conversion.
struct ConvertedName {
  std::array<std::uint8_t, 255> bytes;  // the converted bytes, one per host character
  std::uint8_t length = 0;              // bytes in use
  bool lossy = false;                   // a host character had no DOS byte and became '_'
};

// The parts an alias is made from: the primary name and the extension, each upper-case and
// free of characters that 8.3 names do not allow.
struct AliasBasis {
  std::array<char, 8> primary{};  // up to 8 bytes
  std::uint8_t primary_length = 0;
  std::array<char, 3> extension{};  // up to 3 bytes
  std::uint8_t extension_length = 0;
};

// The DOS upper-case form of a code page 437 byte (a-z and the accented letters).
std::uint8_t DosUpper(std::uint8_t ch);
// Converts a host name (UTF-8, possibly invalid) to upper-case code page 437 bytes.
void ConvertHostName(std::string_view host_name, ConvertedName& out);
// True when the converted name is a valid 8.3 name as it stands; fills its fixed form.
bool IsValidShortName(const ConvertedName& name, Name11& form);
// True when a host name, converted, is a valid 8.3 name; fills its fixed form. The same as
// ConvertHostName then IsValidShortName, quicker for plain ASCII names.
bool ShortFormOf(std::string_view host_name, Name11& form);
// True when a host name is a valid 8.3 name of ASCII bytes without an upper-case letter. Such a
// name becomes its 8.3 form by upper-casing alone, so no two of them share one form.
bool IsLowerCaseShortName(std::string_view host_name);
// The fixed form of a host name that is a valid 8.3 name once converted, as ShortFormOf gives
// it but without checking, for the names that claimed their own.
void ClaimedFormOf(std::string_view host_name, Name11& form);
// Works out the basis an alias is made from.
void MakeAliasBasis(const ConvertedName& name, AliasBasis& basis);
// The alias basis of a host name: ConvertHostName then MakeAliasBasis, quicker for plain
// ASCII names.
void AliasBasisOf(std::string_view host_name, AliasBasis& basis);
// The alias "PRIMAR~n.EXT" with the primary cut so that the whole stays within 8 bytes;
// tail is 1..9999999.
Name11 MakeAlias(const AliasBasis& basis, std::uint32_t tail);
// The fixed form of a plain 8.3 text such as "README.TXT", ".", ".." (no checks).
Name11 FixedFormOf(std::string_view dos_name);
// The ASCIZ form of a fixed name: "README.TXT", "MAKEFILE", ".", "..".
std::string DisplayFormOf(const Name11& name);
// Writes the ASCIZ form into 13 bytes, zero-filled after the name.
void WriteDisplayForm(const Name11& name, char (&text)[13]);

// Writes the ASCIZ form of a host name that claimed its own 8.3 name, as WriteDisplayForm gives
// it, straight from the host name; false, with text undefined, for a name beyond ASCII.
bool WriteClaimedDisplayForm(std::string_view host_name, char (&text)[13]);

// Builds the search template of the last part of a mask ("*.TXT" -> "????????TXT"); kDosOk,
// or kDosFileNotFound for a malformed part (a second dot, a leading dot, a refused byte).
std::uint8_t BuildSearchTemplate(std::string_view part, Name11& search_template);
// True when the name's fixed form matches the template byte by byte.
bool MatchesTemplate(const Name11& search_template, const Name11& name);
// True when the part holds a DOS wildcard.
bool HasWildcard(std::string_view part);

// ---- Name table of one host directory --------------------------------------------------------

// What an entry is, as far as the DOS attributes care.
enum class EntryKind : std::uint8_t { kFile = 0, kDirectory = 1, kSpecial = 2 };

// Every entry of one host directory (except "." and ".."), in the byte order of the host
// names, with the DOS name each one shows. The storage is a pool of records in that order
// (length byte, kind byte, the host name's bytes), the pool offset of every kGroupSize-th
// record, and a 32-bit word per entry holding its alias tail; the DOS names themselves are
// worked out again from the host names when needed. A search that walks the table from its
// start may give the memory behind the entries it has passed back to the system (see
// GiveBackEntriesBefore); entries below released_below are then gone.
struct NameTable {
  std::uint8_t* pool = nullptr;      // the records, in host byte order
  std::size_t pool_bytes = 0;        // bytes of the pool mapping
  std::uint32_t* marks = nullptr;    // pool offset of record k * kGroupSize, for each k
  std::size_t mark_bytes = 0;        // bytes of the marks mapping
  std::uint32_t* tails = nullptr;    // per entry: kClaimsOwnName, an alias tail, or kNoDosName
  std::size_t tail_bytes = 0;        // bytes of the tails mapping
  std::uint32_t count = 0;           // entries
  std::uint32_t released_below = 0;  // entries below this one are given back: none, when 0
  std::size_t pool_returned = 0;     // bytes from the start of each mapping given back
  std::size_t mark_returned = 0;
  std::size_t tail_returned = 0;
};

// Records per mark: finding entry i steps over at most kGroupSize - 1 records from its mark.
inline constexpr std::uint32_t kGroupSize = 16;

// Where the walk over a table stands: an entry and the pool offset of its record.
struct TableCursor {
  std::uint32_t entry = 0;   // entry number, up to count (the end)
  std::uint32_t offset = 0;  // pool offset of its record
};

inline constexpr std::uint32_t kNoDosName = 0;               // no alias left: not listed
inline constexpr std::uint32_t kClaimsOwnName = 0xFFFFFFFF;  // the name shows as it is
inline constexpr std::uint32_t kLastAliasTail = 9999999;     // "~9999999" fills all 8 bytes

// Reads a host directory into a table; false (with nothing held) when it cannot be read.
bool ReadNameTable(const std::string& host_directory, NameTable& table);
// Frees what the table holds; harmless on an empty table.
void FreeNameTable(NameTable& table);
// The layout of an entry's record: its length byte, its kind byte, then the host name's bytes.
inline constexpr std::size_t kRecordHeader = 2;  // length byte, kind byte

// The host name of the record at a pool offset.
inline std::string_view NameOfRecord(const std::uint8_t* pool, std::size_t offset) {
  return {reinterpret_cast<const char*>(pool + offset + kRecordHeader), pool[offset]};
}

// The pool offset of the record after the one at a pool offset.
inline std::size_t NextRecordOffset(const std::uint8_t* pool, std::size_t offset) {
  return offset + kRecordHeader + pool[offset];
}

// The walk's position at entry i (at most count), found from the entry's mark.
TableCursor CursorAt(const NameTable& table, std::uint32_t i);
// Moves the walk on to the next entry. The readers of the walk are inline: a search runs them
// for every entry.
inline void StepCursor(const NameTable& table, TableCursor& cursor) {
  cursor.offset = static_cast<std::uint32_t>(NextRecordOffset(table.pool, cursor.offset));
  ++cursor.entry;
}
// The host name of the entry under the cursor; it stays valid as long as the table does.
inline std::string_view HostNameUnder(const NameTable& table, const TableCursor& cursor) {
  return NameOfRecord(table.pool, cursor.offset);
}
// The kind of the entry under the cursor.
inline EntryKind KindUnder(const NameTable& table, const TableCursor& cursor) {
  return static_cast<EntryKind>(table.pool[cursor.offset + 1]);
}
// The DOS name of the entry under the cursor in fixed form; false when the entry has none.
bool DosNameUnder(const NameTable& table, const TableCursor& cursor, Name11& name);
// The DOS name of entry i in fixed form; false when the entry has none.
bool DosNameAt(const NameTable& table, std::uint32_t i, Name11& name);
// Gives the memory of the entries before entry i back to the system, in whole pages and only
// once enough has been passed to be worth it, so that a walk from the start holds less and
// less; raises released_below to the first entry still readable (at most i).
void GiveBackEntriesBefore(NameTable& table, std::uint32_t i);
// Pool bytes a walk passes between two calls of GiveBackEntriesBefore that can give anything.
inline constexpr std::size_t kGiveBackStep = std::size_t{256} << 10;
// True when a walk standing at a pool offset has passed enough to give some back.
inline bool WorthGivingBack(const NameTable& table, std::size_t offset) {
  return offset >= table.pool_returned + kGiveBackStep;
}

// How the sort splits its work, for tests that make it split small inputs: a run of more than
// local_limit records is split by names sampled from it into buckets of about bucket_target
// records, and a bucket of more than local_limit is split again.
struct SortLimits {
  std::uint32_t local_limit = 32768;   // records sorted as one block, at most
  std::uint32_t bucket_target = 4096;  // records per bucket aimed at when splitting
};
// Sets the limits (tests only); the defaults when called with SortLimits{}.
void SetSortLimits(const SortLimits& limits);

// The DOS names a directory holding exactly these host names shows, in host byte order;
// the same numbering as a real directory, without the file system.
std::vector<std::string> DosNamesForHostNames(std::vector<std::string> host_names);

// Bytes the name tables hold now and at most since the last reset (for the benchmark).
std::size_t NameTableBytesInUse();
std::size_t NameTablePeakBytes();
void ResetNameTablePeak();

}  // namespace dos::internal
