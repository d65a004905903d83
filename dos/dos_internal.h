// Private routines of the DOS run time, shared by its sources, its name table and its tests:
// host-name conversion, 8.3 names and aliases, search templates, the listing rule (what a search
// makes of a host entry, and the reading of a directory for it) and the resolution of DOS paths.
// The sources of dos/ and dos/name_table/ include this header, and so do tests/dos and the
// search's fuzz check (tests/fuzz/search_check.cpp); dos/name_table/name_table.h brings it
// along to what includes that, bench/dir_search_bench.cpp among them. Nothing else does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dos/dos.h"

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

// ---- What a search lists ----------------------------------------------------------------------
// The one rule for what a listing makes of a host entry: its kind comes from its directory
// type, with a stat following links only where the type is a link or unknown (a dangling link
// is not listed); a directory has the directory bit, a FIFO, socket or device is "special" and
// has the system bit, and a name with a leading dot has the hidden bit. The name table reads
// directories with it, and the search and FindAnyEntry filter by it.

// What an entry is, as far as the DOS attributes care.
enum class EntryKind : std::uint8_t { kFile = 0, kDirectory = 1, kSpecial = 2 };

// Attribute bits an entry is refused for when the search attribute lacks them.
inline constexpr std::uint8_t kFilteredBits =
    kAttrHidden | kAttrSystem | kAttrVolumeLabel | kAttrDirectory;
// Attribute bits of a search attribute that change nothing.
inline constexpr std::uint8_t kIgnoredRequestBits = kAttrReadOnly | kAttrArchive | 0x40;

// A search attribute without the bits that change nothing: what the search asks for.
inline std::uint8_t RequestOf(std::uint8_t attr) {
  return attr & ~kIgnoredRequestBits;
}
// True when a request asks for the volume label alone, which the host has not got: such a
// search finds nothing.
inline bool AsksForLabelOnly(std::uint8_t request) {
  return request == kAttrVolumeLabel;
}
// The DOS attributes of a host entry as a listing knows them (no stat: no read-only bit).
// Inline, since a search works them out for every entry it passes.
inline std::uint8_t ListingAttrOf(EntryKind kind, std::string_view host_name) {
  std::uint8_t attr = 0;
  if (kind == EntryKind::kDirectory) attr |= kAttrDirectory;
  if (kind == EntryKind::kSpecial) attr |= kAttrSystem;
  if (host_name.front() == '.') attr |= kAttrHidden;
  return attr;
}
// True when the request admits an entry with these attributes.
inline bool Admits(std::uint8_t request, std::uint8_t attr) {
  return (attr & kFilteredBits & ~request) == 0;
}

// ---- Paths ------------------------------------------------------------------------------------

// Resolves the directory parts of a DOS path to a host directory and hands back its last
// part (with `last_too`, the last part counts as a directory part as well and comes back
// empty); kDosOk, kDosPathNotFound (bad drive, missing directory, ".." above the root) or
// kDosFileNotFound (an empty path). A directory part is looked up by its DOS name, so it reads
// that directory's name table.
std::uint8_t ResolveDosPath(const char* dos_path, bool last_too, std::string& directory,
                            std::string& last);
// True when a host path names the root directory.
bool IsRootDirectory(const std::string& path);
// Joins a host directory and a name.
std::string JoinHostPath(const std::string& directory, std::string_view name);

// ---- Looking an entry up by its DOS name (dir_search.cpp) ----------------------------------

// Looks up the entry of a host directory whose DOS name is the given part and hands back its
// host name and kind; false when the part is malformed or has a wildcard, the directory cannot
// be read or no entry has that name. It reads the directory's whole name table.
bool FindByDosName(const std::string& directory, std::string_view part, std::string& host_name,
                   EntryKind& kind);

}  // namespace dos::internal
