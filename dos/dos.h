// The DOS run time on the host: heap arena, run-time error report and program end, and the
// find-first / find-next directory search over the host file system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/short_string.h"

namespace dos {

// ---- Program end and run-time errors -------------------------------------------------------

// Registers the routine that hands the terminal back (restores its modes, shows the cursor).
// Halt and RunError call it once, before anything is reported; it must be idempotent.
void SetHandBack(void (*hand_back)());

// Calls the hand-back routine (at most once per process) without ending the program.
void HandBackNow();

// Ends the program with the given exit code after handing the terminal back.
[[noreturn]] void Halt(int exit_code);

// Fatal run-time error: hands the terminal back, then writes
// "Runtime error NNN at SSSS:OOOO.\n" to standard error and exits with the error number.
// The address is the caller's place in the program image (upper and lower 16 bits).
[[noreturn]] void RunError(std::uint8_t code);
[[noreturn]] void RunErrorAt(std::uint8_t code, const void* address);

// Formats the report line for an error number and an address in the program image.
std::string FormatRunErrorReport(std::uint8_t code, const void* address);

inline constexpr std::uint8_t kErrorWriteFault = 101;  // a console write that failed
// Stack overflow has its number for completeness only: nothing in this program recurses and
// every routine's stack use is fixed and small, so no check for it is made.
inline constexpr std::uint8_t kErrorStackOverflow = 202;
inline constexpr std::uint8_t kErrorHeapOverflow = 203;

// ---- Writing whole buffers ------------------------------------------------------------------

// Asked by WriteAll each time the descriptor is full: the longest it may wait for room now, in
// milliseconds (it asks again after that), or a negative number to give the write up. context
// is the one given to WriteAll.
using WriteWait = int (*)(void* context);

// Writes all bytes to a descriptor: a write cut short by a signal is made again, and a
// non-blocking descriptor that is full is waited for with poll, as long as it takes or as long
// as may_wait allows. True when every byte was written; false when a write fails or may_wait
// gives up. Async-signal-safe when may_wait is.
bool WriteAll(int fd, const void* bytes, std::size_t length, WriteWait may_wait = nullptr,
              void* context = nullptr);

// ---- Heap arena for entry lists -------------------------------------------------------------

// A position in the entry arena, returned by MarkEntryArena.
using ArenaMark = std::size_t;

// The current top of the arena; releasing to it frees everything allocated since.
ArenaMark MarkEntryArena();
// Allocates bytes (aligned to 16) from the arena; exhaustion is run-time error 203.
void* AllocateFromEntryArena(std::size_t bytes);
// Frees everything allocated after the mark in one step.
void ReleaseEntryArena(ArenaMark mark);
// Sets the capacity in bytes (tests use a small one); applies to later allocations.
void SetEntryArenaCapacity(std::size_t bytes);
// Bytes currently allocated.
std::size_t EntryArenaInUse();

// ---- Directory search (find first / find next) ---------------------------------------------

// DOS status codes of the search.
inline constexpr std::uint8_t kDosOk = 0x00;
inline constexpr std::uint8_t kDosFileNotFound = 0x02;  // malformed last component of the mask
inline constexpr std::uint8_t kDosPathNotFound = 0x03;  // bad drive, missing or bad directory
inline constexpr std::uint8_t kDosNoMoreFiles = 0x12;   // nothing (more) matches

// DOS attribute bits.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

// The search record. Name, Attr and the search state are filled by FindFirst / FindNext;
// Time, Date, Size and the read-only bit need a stat and are filled by FillEntryDetails.
struct SearchRec {
  std::uint8_t Attr = 0;   // DOS attribute bits of the entry found
  std::uint16_t Time = 0;  // DOS time: seconds/2 in bits 0-4, minutes 5-10, hours 11-15
  std::uint16_t Date = 0;  // DOS date: day 0-4, month 5-8, year-1980 9-15
  std::uint32_t Size = 0;  // bytes, clamped to 32 bits
  char Name[13] = {};      // ASCIZ "NAME.EXT", no dot for a blank extension
  // Search state, owned by the directory search.
  std::uint32_t search_id = 0;   // 0: no search open on this record
  std::uint32_t next_index = 0;  // next entry of the directory table to look at
};

// Starts a search: mask is an ASCIZ DOS path with wildcards, attr the DOS search attribute.
// Returns kDosOk with the first match in rec, or a non-zero status with nothing found.
std::uint8_t FindFirst(const char* mask, std::uint8_t attr, SearchRec& rec);
// Continues the search of rec; kDosNoMoreFiles at the end (the search is then closed).
std::uint8_t FindNext(SearchRec& rec);
// Ends the search of rec early and frees what it holds; harmless on a closed record.
void FindClose(SearchRec& rec);
// The status of the last FindFirst / FindNext, like the run time's global error variable.
std::uint8_t DosError();

// The host path (directory of the search plus the host's own name) of the entry last found
// in rec; empty when rec holds no entry.
std::string HostPathOf(const SearchRec& rec);
// The host's own name of the entry last found in rec ("." and ".." for those two), without its
// directory: HostPathOf without building a path, for a program that reads every name of a large
// folder. It stays valid until the next FindNext or FindClose on rec; empty when rec holds no
// entry.
std::string_view FoundHostName(const SearchRec& rec);
// Fills Time, Date, Size and the read-only bit of the entry last found; kDosOk or an error.
std::uint8_t FillEntryDetails(SearchRec& rec);

// The host path that a DOS path (no wildcards, e.g. a picked name "README.TXT") stands for,
// resolved like a mask; empty when it names nothing.
std::string HostPathForDosPath(const char* dos_path);

// Whether a search of a host directory (a host path, not a DOS mask) with the search attribute
// attr and the mask "*.*" would find an entry besides "." and "..": kDosOk when it would,
// kDosNoMoreFiles when it would find none, kDosPathNotFound when the directory cannot be read.
// The directory is read only as far as the first entry the attribute admits, and no name table
// is built, so it costs little even for a large folder. DOS names are not worked out: an entry
// that would be left out for want of one (when ten million names share one alias basis) counts.
std::uint8_t FindAnyEntry(const std::string& host_directory, std::uint8_t attr);

// Watches the reading of slow folders (an addition for programs on network or FUSE file
// systems; off by default): while a watch is set, every directory a search or FindAnyEntry
// reads is read on a worker thread, and the calling thread calls watch(context, entries_read,
// elapsed_ms) about every 50 milliseconds until the reading ends, so that a program can show
// its progress and let the user give it up. The watch returns true to go on waiting, or false
// to give the reading up: the directory then counts as one that cannot be read (FindFirst
// returns kDosPathNotFound), and the worker ends once the system answers it. The watch may also
// end the program. SetListingWatch(nullptr, nullptr) reads every directory where the caller
// stands again, as by default.
using ListingWatch = bool (*)(void* context, std::uint64_t entries_read, std::int64_t elapsed_ms);
void SetListingWatch(ListingWatch watch, void* context);

// The names of a host path in order, one for each part between slashes: the empty parts that a
// leading, trailing or doubled slash makes are dropped, and "." and ".." are kept as they stand
// ("/usr//lib/" gives "usr", "lib"; "/" and "" give none).
std::vector<std::string> SplitHostPath(std::string_view path);

// ---- Keeping the last listing (an addition for programs that show host names; off by default)

// While keeping is on, a search that ends (at its last FindNext or by FindClose) leaves a listing
// with the run time: its directory and the host names of the entries it found, readable by
// listing and entry number until the next search ends or keeping is turned off, which frees
// it. Only the names a program could not work out itself are held: an entry whose host name is
// its DOS name in lower case (a plain 8.3 name such as readme.txt for README.TXT) is not, so
// that a folder of such names costs nothing to keep (KeepsHostNameOf tells which). Off by
// default: a search keeps nothing when it ends.
void SetKeepLastListing(bool keep);
// The listing the entry last found in rec belongs to: the number of rec's search, which the
// listing keeps once the search ends, so that a number from an earlier listing is told apart;
// kNoListing when rec holds no search.
std::uint32_t ListingOf(const SearchRec& rec);
inline constexpr std::uint32_t kNoListing = 0;
// The entry number of the entry last found in rec, for KeptListingEntry ("." and ".." have one
// too); kNoEntryNumber when rec holds no entry.
std::uint32_t EntryNumberOf(const SearchRec& rec);
inline constexpr std::uint32_t kNoEntryNumber = 0xFFFFFFFF;
// True when the listing kept will hold the host name of the entry last found in rec, which
// KeptListingEntry then gives by its number; false when that host name is its DOS name in lower
// case ("." and ".." among them), or keeping is off, or rec holds no open search.
bool KeepsHostNameOf(const SearchRec& rec);
// The host directory of the kept listing; false when no listing is kept or it is not `listing`
// (a later search has ended since and taken its place).
bool KeptListingDirectory(std::uint32_t listing, std::string& directory);
// The host directory of the kept listing and the host name of its entry `number` ("." and ".."
// for those two); false when no listing is kept, the listing kept is not `listing`, or it holds
// no host name for that number (see KeepsHostNameOf).
bool KeptListingEntry(std::uint32_t listing, std::uint32_t number, std::string& directory,
                      std::string& host_name);

// ---- Matching names against a mask without a search -----------------------------------------

// The fixed 11-byte form of a mask's last part ("*.TXT" -> "????????TXT"), as find first builds it.
using NameTemplate = std::array<char, 11>;
// Builds the template of a mask part; kDosOk, or kDosFileNotFound for a part find first would
// refuse (a second dot, a leading dot, a byte masks may not hold, a directory separator).
std::uint8_t MakeNameTemplate(std::string_view part, NameTemplate& name_template);
// True when a DOS name ("README.TXT", as a search record holds it) matches the template.
bool NameMatchesTemplate(const NameTemplate& name_template, std::string_view dos_name);

// ---- A DOS name without a listing --------------------------------------------------------------

// The DOS 8.3 name a host name shows as in a folder where nothing else competes for it: the name
// itself in code page 437 and upper case when that is a valid 8.3 name, otherwise its alias
// with the tail ~1 ("Quarterly report.pdf" -> QUARTE~1.PDF). A listing of the folder gives the
// same name unless a case twin or another name of the same alias basis comes before it in host
// byte order. For a program that names a folder it does not list, such as the folders above
// the one it shows; empty for an empty name.
std::string LoneDosNameOf(std::string_view host_name);

}  // namespace dos
