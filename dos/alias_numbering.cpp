// The DOS names of a name table's entries: valid 8.3 names claim themselves, every other entry
// is numbered an alias with the lowest free tail, and each entry's name is worked out again
// from the tail it keeps.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/entry_set.h"
#include "dos/name_table_parts.h"
#include "dos/region.h"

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

// The alias basis of entry i.
AliasBasis BasisAt(const NameTable& table, std::uint32_t i) {
  HostName host;
  ReadHostName(table, i, host);
  ConvertedName converted;
  ConvertHostName(host.View(), converted);
  AliasBasis basis;
  MakeAliasBasis(converted, basis);
  return basis;
}

// Names are claimed in host byte order, but their records and hash slots lie at random places
// in memory: each claim is prepared this many entries ahead of its turn, and its record fetched
// as many again before that, so that the memory system works on several at once.
constexpr std::uint32_t kClaimWindow = 16;

// One entry's claim on its own name, prepared ahead of its turn.
struct Claim {
  Name11 form{};           // the host name's 8.3 form, when it has one
  std::uint64_t hash = 0;  // HashName of form
  bool valid = false;      // the host name is a valid 8.3 name
};

// The claims prepared ahead: entry i's at i % kClaimWindow.
using ClaimWindow = std::array<Claim, kClaimWindow>;

// Prepares the claim of entry i: its 8.3 form and hash worked out and its first slot in the
// set of names fetched; the record of the entry a window later is fetched too. Inline, as it
// runs for every entry.
inline void PrepareClaim(const NameTable& table, const EntrySet& taken, std::uint32_t i,
                         ClaimWindow& window) {
  if (i + kClaimWindow < table.count) PrefetchRecord(table, i + kClaimWindow);
  Claim& claim = window[i % kClaimWindow];
  HostName host;
  ReadHostName(table, i, host);
  claim.valid = ShortFormOf(host.View(), claim.form);
  if (!claim.valid) return;
  claim.hash = HashName(claim.form);
  __builtin_prefetch(FirstSlotOf(taken, claim.hash));
}

// Lets every entry whose host name is a valid 8.3 name claim it, in host byte order so that
// the first claimant wins; returns how many entries are left without a name.
std::uint32_t ClaimOwnNames(NameTable& table, EntrySet& taken) {
  ClaimWindow window;
  const std::uint32_t ahead = std::min(table.count, kClaimWindow);
  for (std::uint32_t i = 0; i < ahead; ++i)
    PrefetchRecord(table, i);
  for (std::uint32_t i = 0; i < ahead; ++i)
    PrepareClaim(table, taken, i, window);
  std::uint32_t without_name = 0;
  for (std::uint32_t i = 0; i < table.count; ++i) {
    const Claim claim = window[i % kClaimWindow];
    if (i + kClaimWindow < table.count) PrepareClaim(table, taken, i + kClaimWindow, window);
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

// What the numbering of aliases works with.
struct AliasNumbering {
  EntrySet taken;  // every DOS name given so far, by the entry holding it
  // Every numbering region seen, by the entry holding the highest tail taken in it so far
  // counting up from the bottom: the tails below are all taken, so a search starts above it.
  EntrySet regions;
  // The region of each tail length that was last found full: names of one basis come in
  // runs, and each run would otherwise look up every full region again.
  std::array<Name11, kLongestTail + 1> full_region{};
};

// Gives entry i the lowest free tail of `digits` digits of its basis, searching its numbering
// region above the highest tail known taken there; false when the region is full.
bool TakeTailOfLength(NameTable& table, AliasNumbering& numbering, const AliasBasis& basis,
                      std::uint32_t i, std::size_t digits) {
  std::uint32_t low = 1;
  for (std::size_t k = 1; k < digits; ++k)
    low *= 10;
  const std::uint32_t high = low * 10 - 1;
  Name11 region;
  std::uint32_t tail = low;
  TailOfName(MakeAlias(basis, low), region, tail);
  if (region == numbering.full_region[digits]) return false;
  const std::uint64_t region_hash = HashName(region);
  std::uint32_t* region_slot = FindSlot<RegionAt>(numbering.regions, table, region, region_hash);
  if (*region_slot != 0) {
    Name11 name, ignored;
    DosNameAt(table, EntryInSlot(numbering.regions, region_slot), name);
    TailOfName(name, ignored, tail);
    ++tail;
  }
  for (; tail <= high; ++tail) {
    const Name11 alias = MakeAlias(basis, tail);
    const std::uint64_t hash = HashName(alias);
    std::uint32_t* slot = FindSlot<DosNameAt>(numbering.taken, table, alias, hash);
    const bool tail_free = *slot == 0;
    const std::uint32_t holder = tail_free ? i : EntryInSlot(numbering.taken, slot);
    if (tail_free) {
      table.tails[i] = tail;
      FillSlot(numbering.taken, slot, hash, i);
    }
    FillSlot(numbering.regions, region_slot, region_hash, holder);
    if (tail_free) return true;
  }
  numbering.full_region[digits] = region;
  return false;
}

// Gives entry i the lowest free alias of its basis, trying tails of one digit, then of two,
// and so on; an entry that finds every tail taken keeps no DOS name.
void TakeLowestFreeAlias(NameTable& table, AliasNumbering& numbering, std::uint32_t i) {
  const AliasBasis basis = BasisAt(table, i);
  for (std::size_t digits = 1; digits <= kLongestTail; ++digits) {
    if (TakeTailOfLength(table, numbering, basis, i, digits)) return;
  }
}

// Numbers an alias for every entry still without a name, in host byte order.
void NumberAliases(NameTable& table, AliasNumbering& numbering) {
  for (std::uint32_t i = 0; i < table.count; ++i) {
    if (table.tails[i] == kNoDosName) TakeLowestFreeAlias(table, numbering, i);
  }
}

}  // namespace

void AssignDosNames(NameTable& table) {
  table.tail_bytes = std::size_t{table.count} * 4;
  table.tails = static_cast<std::uint32_t*>(MapFixedRegion(table.tail_bytes));
  if (table.count == 0) return;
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
  const std::uint32_t tail = table.tails[i];
  if (tail == kNoDosName) return false;
  if (tail == kClaimsOwnName) {
    HostName host;
    ReadHostName(table, i, host);
    return ShortFormOf(host.View(), name);
  }
  name = MakeAlias(BasisAt(table, i), tail);
  return true;
}

}  // namespace dos::internal
