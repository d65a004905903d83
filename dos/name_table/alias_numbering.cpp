// The DOS names of a name table's entries: valid 8.3 names claim themselves, every other entry
// is numbered an alias with the lowest free tail, and each entry's name is worked out again
// from the tail it keeps. Both passes walk the table in host byte order, the order its records
// lie in.
//
// The numbering is quick (sets of names and of numbering regions, runs of one basis carried
// from entry to entry, slots fetched ahead), and what it must give is written plainly in
// thirty lines: PlainDosNames in tests/dos/names_test.cpp, which claims in byte order and then
// tries every tail from 1 up for each other name. The test beside it
// (NumberingAgreesWithThePlainRuleWhereBasesShareTails) holds this file to that rule.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/name_table/entry_set.h"
#include "dos/name_table/name_table.h"
#include "dos/name_table/name_table_internal.h"
#include "dos/name_table/region.h"

namespace dos::internal {
namespace {

constexpr std::size_t kLongestTail = 7;  // digits of kLastAliasTail
static_assert(kLastAliasTail == 9999999, "kLongestTail counts the digits of kLastAliasTail");

// The numbering region of a name "PREFIX~digits.EXT": the name with its digits turned into
// '#', and the number they spell; false for a name without such a tail. All aliases with the
// same prefix, extension and number of digits share one region, whatever basis they came from.
bool TailOfName(const Name11& name, Name11& region, std::uint32_t& number) {
  std::size_t end = 8;
  while (end > 0 && name[end - 1] == ' ')
    --end;
  std::size_t digits = end;
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
    --digits;
  if (digits == end || digits == 0 || name[digits - 1] != '~') return false;
  region = name;
  number = 0;
  for (std::size_t k = digits; k < end; ++k) {
    number = number * 10 + static_cast<std::uint32_t>(name[k] - '0');
    region[k] = '#';
  }
  return true;
}

// The numbering region entry i stands for: that of its DOS name; false when it has none or
// its name has no tail.
bool RegionAt(const NameTable& table, std::uint32_t i, Name11& region) {
  Name11 name;
  std::uint32_t number;
  return DosNameAt(table, i, name) && TailOfName(name, region, number);
}

// The DOS name of a host name given its tail: its own 8.3 form, or its alias; false when it has
// no DOS name.
bool DosNameOf(std::string_view host_name, std::uint32_t tail, Name11& name) {
  if (tail == kNoDosName) return false;
  if (tail == kClaimsOwnName) {
    ClaimedFormOf(host_name, name);
    return true;
  }
  AliasBasis basis;
  AliasBasisOf(host_name, basis);
  name = MakeAlias(basis, tail);
  return true;
}

// True when two bases are the same.
bool SameBasis(const AliasBasis& a, const AliasBasis& b) {
  return a.primary_length == b.primary_length && a.extension_length == b.extension_length &&
         std::equal(a.primary.begin(), a.primary.begin() + a.primary_length, b.primary.begin()) &&
         std::equal(a.extension.begin(), a.extension.begin() + a.extension_length,
                    b.extension.begin());
}

// Names are claimed in host byte order, but their hash slots lie at random places in memory:
// each claim is prepared this many entries ahead of its turn, so that the memory system works
// on several at once.
constexpr std::uint32_t kClaimWindow = 16;

// One entry's claim on its own name, prepared ahead of its turn.
struct Claim {
  Name11 form{};           // the host name's 8.3 form, when it has one
  std::uint64_t hash = 0;  // HashName of form
  bool valid = false;      // the host name is a valid 8.3 name
};

// The claims prepared ahead: entry i's at i % kClaimWindow.
using ClaimWindow = std::array<Claim, kClaimWindow>;

// Prepares the claim of the entry under the cursor: its 8.3 form and hash worked out and its
// first slot in the set of names fetched; then moves the cursor on. Inline, as it runs for
// every entry.
inline void PrepareClaim(const NameTable& table, const EntrySet& taken, TableCursor& cursor,
                         ClaimWindow& window) {
  Claim& claim = window[cursor.entry % kClaimWindow];
  claim.valid = ShortFormOf(HostNameUnder(table, cursor), claim.form);
  StepCursor(table, cursor);
  if (!claim.valid) return;
  claim.hash = HashName(claim.form);
  __builtin_prefetch(FirstSlotOf(taken, claim.hash));
}

// Lets every entry whose host name is a valid 8.3 name claim it, in host byte order so that
// the first claimant wins; returns how many entries are left without a name.
std::uint32_t ClaimOwnNames(NameTable& table, EntrySet& taken) {
  ClaimWindow window;
  TableCursor ahead = CursorAt(table, 0);
  while (ahead.entry < std::min(table.count, kClaimWindow))
    PrepareClaim(table, taken, ahead, window);
  std::uint32_t without_name = 0;
  for (std::uint32_t i = 0; i < table.count; ++i) {
    const Claim claim = window[i % kClaimWindow];
    if (ahead.entry < table.count) PrepareClaim(table, taken, ahead, window);
    std::uint32_t* slot =
        claim.valid ? FindSlot<DosNameAt>(taken, table, claim.form, claim.hash) : nullptr;
    if (slot == nullptr || *slot != 0) {
      ++without_name;
      continue;
    }
    table.tails[i] = kClaimsOwnName;
    FillSlot(taken, slot, claim.hash, i);
  }
  return without_name;
}

// Aliases worked out ahead of their entries' turns, so that the memory system fetches their
// slots while the entries before them are numbered.
constexpr std::uint32_t kAliasesAhead = 4;

// One alias worked out ahead.
struct AliasAhead {
  std::uint32_t tail = 0;  // its tail, 0 for none
  Name11 alias{};
  std::uint64_t hash = 0;  // HashName of alias
};

// What the last entry numbered left for the next: names of one basis come in runs, and each
// would otherwise work out its region again, look it up, work out the name of the entry its
// slot holds, and wait for the memory of its candidate alias's slot.
struct LastAlias {
  bool valid = false;
  AliasBasis basis;               // of the last entry numbered
  std::size_t digits = 1;         // its tail's length: the regions of shorter tails were full for
                                  // it and stay full; kLongestTail + 1 when no tail was left
  bool region_open = false;       // the last region numbered in had tails left above its tail
  Name11 region{};                // that region
  std::uint64_t region_hash = 0;  // HashName of region
  std::uint32_t* region_slot = nullptr;  // its slot in the set of regions, which never moves
  std::uint32_t next_tail = 0;           // the tail after the last one taken there
  // The aliases of the tails after next_tail in that region for that basis, their slots in
  // the set of names fetched ahead: entry i + k will most likely take next_tail + k. Tail t is
  // at t % kAliasesAhead; a tail of 0 marks an empty place.
  std::array<AliasAhead, kAliasesAhead> ahead{};
};

// What the numbering of aliases works with.
struct AliasNumbering {
  EntrySet taken;  // every DOS name given so far, by the entry holding it
  // Every numbering region seen, by the entry holding the highest tail taken in it so far
  // counting up from the bottom: the tails below are all taken, so a search starts above it.
  EntrySet regions;
  // The region of each tail length that was last found full: names of one basis come in
  // runs, and each run would otherwise look up every full region again.
  std::array<Name11, kLongestTail + 1> full_region{};
  LastAlias last;
};

// Gives entry i the lowest free tail of `digits` digits of its basis, searching its numbering
// region above the highest tail known taken there; false when the region is full. With
// `same_basis`, entry i has the basis of the last entry numbered.
bool TakeTailOfLength(NameTable& table, AliasNumbering& numbering, const AliasBasis& basis,
                      std::uint32_t i, std::size_t digits, bool same_basis) {
  std::uint32_t low = 1;
  for (std::size_t k = 1; k < digits; ++k)
    low *= 10;
  const std::uint32_t high = low * 10 - 1;
  LastAlias& last = numbering.last;
  // The same basis and tail length make the same region: the one the last entry took from.
  const bool known = same_basis && last.region_open && last.digits == digits;
  Name11 region;
  std::uint32_t tail = low;
  std::uint32_t* region_slot = nullptr;
  std::uint64_t region_hash = 0;
  if (known) {
    region = last.region;
  } else {
    TailOfName(MakeAlias(basis, low), region, tail);
    if (region == numbering.full_region[digits]) return false;
  }
  if (last.region_open && last.region == region) {
    region_slot = last.region_slot;
    region_hash = last.region_hash;
    tail = last.next_tail;
  } else {
    region_hash = HashName(region);
    region_slot = FindSlot<RegionAt>(numbering.regions, table, region, region_hash);
    if (*region_slot != 0) {
      Name11 name, ignored;
      DosNameAt(table, EntryInSlot(numbering.regions, region_slot), name);
      TailOfName(name, ignored, tail);
      ++tail;
    }
  }
  for (; tail <= high; ++tail) {
    Name11 alias;
    std::uint64_t hash;
    const AliasAhead& ready = last.ahead[tail % kAliasesAhead];
    if (known && ready.tail == tail) {
      alias = ready.alias;
      hash = ready.hash;
    } else {
      alias = MakeAlias(basis, tail);
      hash = HashName(alias);
    }
    std::uint32_t* slot = FindSlot<DosNameAt>(numbering.taken, table, alias, hash);
    const bool tail_free = *slot == 0;
    const std::uint32_t holder = tail_free ? i : EntryInSlot(numbering.taken, slot);
    if (tail_free) {
      table.tails[i] = tail;
      FillSlot(numbering.taken, slot, hash, i);
    }
    FillSlot(numbering.regions, region_slot, region_hash, holder);
    if (tail_free) {
      last.region_open = true;
      last.region = region;
      last.region_hash = region_hash;
      last.region_slot = region_slot;
      last.next_tail = tail + 1;
      // Within a run of one basis the next entries will most likely take the next tails.
      if (!known) last.ahead.fill(AliasAhead{});
      if (same_basis) {
        for (std::uint32_t next = tail + 1; next <= tail + kAliasesAhead && next <= high; ++next) {
          AliasAhead& place = last.ahead[next % kAliasesAhead];
          if (place.tail == next) continue;
          place = {next, MakeAlias(basis, next), 0};
          place.hash = HashName(place.alias);
          __builtin_prefetch(FirstSlotOf(numbering.taken, place.hash));
        }
      }
      return true;
    }
  }
  numbering.full_region[digits] = region;
  last.region_open = false;
  return false;
}

// Gives entry i, of the given host name, the lowest free alias of its basis, trying tails of
// one digit, then of two, and so on; an entry that finds every tail taken keeps no DOS name.
void TakeLowestFreeAlias(NameTable& table, AliasNumbering& numbering, std::uint32_t i,
                         std::string_view host_name) {
  LastAlias& last = numbering.last;
  AliasBasis basis;
  AliasBasisOf(host_name, basis);
  const bool same_basis = last.valid && SameBasis(basis, last.basis);
  std::size_t digits = same_basis ? last.digits : 1;
  while (digits <= kLongestTail &&
         !TakeTailOfLength(table, numbering, basis, i, digits, same_basis)) {
    ++digits;
  }
  last.valid = true;
  last.basis = basis;
  last.digits = digits;
}

// Numbers an alias for every entry still without a name, in host byte order.
void NumberAliases(NameTable& table, AliasNumbering& numbering) {
  for (TableCursor at = CursorAt(table, 0); at.entry < table.count; StepCursor(table, at)) {
    if (table.tails[at.entry] == kNoDosName) {
      TakeLowestFreeAlias(table, numbering, at.entry, HostNameUnder(table, at));
    }
  }
}

// True when every host name of the table is a lower-case 8.3 name, as in most directories a DOS
// user's files live in; it stops at the first that is not.
bool AllLowerCaseShortNames(const NameTable& table) {
  for (TableCursor at = CursorAt(table, 0); at.entry < table.count; StepCursor(table, at)) {
    if (!IsLowerCaseShortName(HostNameUnder(table, at))) return false;
  }
  return true;
}

}  // namespace

void AssignDosNames(NameTable& table) {
  table.tail_bytes = std::size_t{table.count} * 4;
  table.tails = static_cast<std::uint32_t*>(MapFixedRegion(table.tail_bytes));
  if (table.count == 0) return;
  table.all_lower_short = AllLowerCaseShortNames(table);
  if (table.all_lower_short) {
    // No two entries can claim one name, and none needs an alias: no set of names is needed.
    std::fill(table.tails, table.tails + table.count, kClaimsOwnName);
    return;
  }
  AliasNumbering numbering;
  numbering.taken = MakeEntrySet(table.count, table.count);
  const std::uint32_t without_name = ClaimOwnNames(table, numbering.taken);
  if (without_name != 0) {
    // A region holds at least 9 names before it is full, so full regions number at most
    // count / 9.
    numbering.regions =
        MakeEntrySet(std::uint64_t{without_name} + table.count / 9 + 1, table.count);
    NumberAliases(table, numbering);
    FreeEntrySet(numbering.regions);
  }
  FreeEntrySet(numbering.taken);
}

bool DosNameAt(const NameTable& table, std::uint32_t i, Name11& name) {
  return DosNameOf(NameOfRecord(table.pool, RecordOffsetOf(table, i)), table.tails[i], name);
}

bool DosNameUnder(const NameTable& table, const TableCursor& cursor, Name11& name) {
  return DosNameOf(HostNameUnder(table, cursor), table.tails[cursor.entry], name);
}

}  // namespace dos::internal
