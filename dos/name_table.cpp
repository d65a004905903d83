// The name table of one host directory: every host name read once into a key (its first 8
// bytes) and a pool record (the rest), put in host byte order, and given its DOS name (its own
// when it is a valid 8.3 name that no earlier name claimed, otherwise an alias with the lowest
// free numeric tail). The memory kept per entry is a 12-byte key, a 2-byte record header with
// the name bytes past the 8th, and a 32-bit tail; DOS names are worked out again on demand.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/region.h"

namespace dos::internal {
namespace {

constexpr std::size_t kRecordHeader = 2;  // length byte, kind byte
constexpr std::size_t kKeyBytes = 8;      // name bytes held in the key

// The table being built: the keys and the pool, both grown as the directory is read.
struct TableBuilder {
  GrowingRegion keys;
  GrowingRegion pool;
  std::uint32_t count = 0;
};

// Adds one host name of the given kind to the table being built.
void AddEntry(TableBuilder& builder, std::string_view name, EntryKind kind) {
  if (name.empty() || name.size() > 255) return;
  const std::size_t rest = name.size() > kKeyBytes ? name.size() - kKeyBytes : 0;
  MakeRoomIn(builder.pool, kRecordHeader + rest);
  MakeRoomIn(builder.keys, sizeof(NameKey));
  if (builder.pool.used > UINT32_MAX - 256 || builder.count == UINT32_MAX) {
    RunError(kErrorHeapOverflow);
  }
  std::uint8_t* record = builder.pool.data + builder.pool.used;
  record[0] = static_cast<std::uint8_t>(name.size());
  record[1] = static_cast<std::uint8_t>(kind);
  if (rest != 0) std::memcpy(record + kRecordHeader, name.data() + kKeyBytes, rest);
  std::uint8_t first[kKeyBytes] = {};
  std::memcpy(first, name.data(), std::min(name.size(), kKeyBytes));
  NameKey key;
  key.high = std::uint32_t{first[0]} << 24 | std::uint32_t{first[1]} << 16 |
             std::uint32_t{first[2]} << 8 | first[3];
  key.low = std::uint32_t{first[4]} << 24 | std::uint32_t{first[5]} << 16 |
            std::uint32_t{first[6]} << 8 | first[7];
  key.offset = static_cast<std::uint32_t>(builder.pool.used);
  std::memcpy(builder.keys.data + builder.keys.used, &key, sizeof key);
  CommitToRegion(builder.pool, kRecordHeader + rest);
  CommitToRegion(builder.keys, sizeof key);
  ++builder.count;
}

// Frees a builder that will not become a table.
void AbandonBuilder(TableBuilder& builder) {
  ReleaseRegion(builder.pool);
  ReleaseRegion(builder.keys);
  builder = TableBuilder{};
}

// The name bytes past the 8th of the record at an offset.
std::string_view RestAtOffset(const std::uint8_t* pool, std::uint32_t offset) {
  const std::size_t length = pool[offset];
  return {reinterpret_cast<const char*>(pool + offset + kRecordHeader),
          length > kKeyBytes ? length - kKeyBytes : 0};
}

// The 64 bits of a key's first 8 name bytes, the first byte most significant.
std::uint64_t KeyBits(const NameKey& key) {
  return std::uint64_t{key.high} << 32 | key.low;
}

// Puts keys in host byte order: a least-significant-first radix sort over the 64 key bits in
// digits of 11 bits (digits that all keys share are skipped), then names alike in all 8 bytes
// by the rest of their names.
void SortKeys(NameKey* keys, std::uint32_t count, const std::uint8_t* pool) {
  constexpr unsigned kDigitBits = 11;
  constexpr unsigned kDigits = (64 + kDigitBits - 1) / kDigitBits;
  constexpr std::uint64_t kDigitMask = (std::uint64_t{1} << kDigitBits) - 1;
  std::vector<std::uint32_t> sizes(std::size_t{kDigits} << kDigitBits);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t bits = KeyBits(keys[i]);
    for (unsigned digit = 0; digit < kDigits; ++digit) {
      ++sizes[(std::size_t{digit} << kDigitBits) | ((bits >> (digit * kDigitBits)) & kDigitMask)];
    }
  }
  const std::size_t bytes = std::size_t{count} * sizeof(NameKey);
  auto* spare = static_cast<NameKey*>(MapFixedRegion(bytes));
  NameKey* from = keys;
  NameKey* to = spare;
  for (unsigned digit = 0; digit < kDigits; ++digit) {
    std::uint32_t* next = sizes.data() + (std::size_t{digit} << kDigitBits);
    const unsigned shift = digit * kDigitBits;
    if (next[(KeyBits(from[0]) >> shift) & kDigitMask] == count) continue;
    std::uint32_t at = 0;
    for (std::size_t b = 0; b <= kDigitMask; ++b) {
      const std::uint32_t size = next[b];
      next[b] = at;
      at += size;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      to[next[(KeyBits(from[i]) >> shift) & kDigitMask]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != keys) std::memcpy(keys, from, bytes);
  UnmapFixedRegion(spare, bytes);
  const auto rest_less = [pool](const NameKey& a, const NameKey& b) {
    return CompareShort(RestAtOffset(pool, a.offset), RestAtOffset(pool, b.offset)) < 0;
  };
  for (std::uint32_t start = 0; start < count;) {
    std::uint32_t end = start + 1;
    while (end < count && KeyBits(keys[end]) == KeyBits(keys[start]))
      ++end;
    if (end - start > 1) std::sort(keys + start, keys + end, rest_less);
    start = end;
  }
}

// Puts the entries in host byte order and turns the builder's regions into the table's.
void SortIntoOrder(TableBuilder& builder, NameTable& table) {
  if (builder.count == 0) {
    AbandonBuilder(builder);
    return;
  }
  table.count = builder.count;
  table.keys = reinterpret_cast<NameKey*>(builder.keys.data);
  table.key_bytes = TrimRegion(builder.keys);
  table.pool = builder.pool.data;
  table.pool_bytes = TrimRegion(builder.pool);
  builder = TableBuilder{};
  SortKeys(table.keys, table.count, table.pool);
}

// An open-addressing set of entry numbers; each slot holds the entry number plus one in its
// low bits and a few bits of the key's hash above them, so most probes never look at a name.
struct EntrySet {
  std::uint32_t* slots = nullptr;
  std::size_t bytes = 0;
  std::uint32_t capacity = 0;
  unsigned index_bits = 32;  // low bits holding the entry number plus one
};

// Makes a set with room for `entries` entries numbered below `entry_limit`, at a load of at
// most four fifths.
EntrySet MakeEntrySet(std::uint64_t entries, std::uint32_t entry_limit) {
  EntrySet set;
  set.capacity =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(entries * 5 / 4 + 16, UINT32_MAX));
  set.bytes = std::size_t{set.capacity} * 4;
  set.slots = static_cast<std::uint32_t*>(MapFixedRegion(set.bytes));
  set.index_bits = static_cast<unsigned>(std::bit_width(entry_limit));
  return set;
}

// Frees a set.
void FreeEntrySet(EntrySet& set) {
  UnmapFixedRegion(set.slots, set.bytes);
  set = EntrySet{};
}

// The low bits of a slot that hold the entry number plus one.
std::uint32_t IndexMask(const EntrySet& set) {
  return set.index_bits >= 32 ? UINT32_MAX : (std::uint32_t{1} << set.index_bits) - 1;
}

// The first slot a key's hash probes.
std::size_t SlotOf(const EntrySet& set, std::uint64_t hash) {
  return static_cast<std::size_t>(((hash >> 32) * set.capacity) >> 32);
}

// The slot holding an entry whose key equals the wanted one (by `same(entry)`), or the empty
// slot where it would go.
template <typename Same>
std::uint32_t* FindSlot(const EntrySet& set, std::uint64_t hash, Same same) {
  const std::uint32_t index_mask = IndexMask(set);
  const std::uint32_t tag =
      set.index_bits >= 32 ? 0 : static_cast<std::uint32_t>(hash) & ~index_mask;
  std::size_t at = SlotOf(set, hash);
  for (;;) {
    std::uint32_t* slot = set.slots + at;
    if (*slot == 0) return slot;
    if ((*slot & ~index_mask) == tag && same((*slot & index_mask) - 1)) return slot;
    if (++at == set.capacity) at = 0;
  }
}

// Fills a slot found empty by FindSlot with an entry.
void FillSlot(const EntrySet& set, std::uint32_t* slot, std::uint64_t hash, std::uint32_t entry) {
  *slot = (static_cast<std::uint32_t>(hash) & ~IndexMask(set)) | (entry + 1);
}

// The entry a full slot holds.
std::uint32_t EntryInSlot(const EntrySet& set, const std::uint32_t* slot) {
  return (*slot & IndexMask(set)) - 1;
}

// Mixes bytes into a 64-bit hash.
std::uint64_t HashBytes(const char* bytes, std::size_t length) {
  std::uint64_t hash = 0x9E3779B97F4A7C15u ^ length;
  for (std::size_t i = 0; i < length; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i, std::min<std::size_t>(8, length - i));
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 31;
  }
  hash *= 0x94D049BB133111EBu;
  return hash ^ (hash >> 29);
}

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

// The alias basis of entry i.
AliasBasis BasisAt(const NameTable& table, std::uint32_t i) {
  HostName host;
  HostNameAt(table, i, host);
  ConvertedName converted;
  ConvertHostName(host.View(), converted);
  AliasBasis basis;
  MakeAliasBasis(converted, basis);
  return basis;
}

// Gives every entry its DOS name: valid 8.3 names claim themselves in host byte order (the
// first claimant wins), then every other entry takes its basis with the lowest free tail.
void AssignDosNames(NameTable& table) {
  table.tail_bytes = std::size_t{table.count} * 4;
  table.tails = static_cast<std::uint32_t*>(MapFixedRegion(table.tail_bytes));
  if (table.count == 0) return;
  EntrySet taken = MakeEntrySet(table.count, table.count);
  const auto same_name = [&table](const Name11& name) {
    return [&table, &name](std::uint32_t entry) {
      Name11 other;
      return DosNameAt(table, entry, other) && other == name;
    };
  };
  // Names are claimed in host byte order, but their records and hash slots lie at random
  // places in memory: each claim is prepared a window ahead of its turn, its record fetched
  // further ahead still, so that the memory system works on several at once.
  constexpr std::uint32_t kWindow = 16;
  struct Claim {
    Name11 form{};
    std::uint64_t hash = 0;
    bool valid = false;
  };
  std::array<Claim, kWindow> window;
  const auto prepare = [&table, &taken, &window](std::uint32_t i) {
    if (i + kWindow < table.count) PrefetchEntry(table, i + kWindow);
    Claim& claim = window[i % kWindow];
    HostName host;
    HostNameAt(table, i, host);
    claim.valid = ShortFormOf(host.View(), claim.form);
    if (!claim.valid) return;
    claim.hash = HashBytes(claim.form.data(), claim.form.size());
    __builtin_prefetch(taken.slots + SlotOf(taken, claim.hash));
  };
  for (std::uint32_t i = 0; i < std::min(table.count, kWindow); ++i) {
    PrefetchEntry(table, i);
  }
  for (std::uint32_t i = 0; i < std::min(table.count, kWindow); ++i)
    prepare(i);
  std::uint32_t without_name = 0;
  for (std::uint32_t i = 0; i < table.count; ++i) {
    const Claim claim = window[i % kWindow];
    if (i + kWindow < table.count) prepare(i + kWindow);
    std::uint32_t* slot =
        claim.valid ? FindSlot(taken, claim.hash, same_name(claim.form)) : nullptr;
    if (slot == nullptr || *slot != 0) {
      ++without_name;
      continue;
    }
    table.tails[i] = kClaimsOwnName;
    FillSlot(taken, slot, claim.hash, i);
  }
  if (without_name != 0) {
    // Every region remembers the entry holding the highest tail taken in it so far, counting
    // up from the bottom: the tails below are all taken, so a search starts above it. A region
    // holds at least 9 names before it is full, so full regions number at most count / 9.
    EntrySet regions = MakeEntrySet(std::uint64_t{without_name} + table.count / 9 + 1, table.count);
    const auto same_region = [&table](const Name11& wanted) {
      return [&table, &wanted](std::uint32_t entry) {
        Name11 name, region;
        std::uint32_t number;
        return DosNameAt(table, entry, name) && TailOfName(name, region, number) &&
               region == wanted;
      };
    };
    // The region of each tail length that was last found full: names of one basis come in
    // runs, and each run would otherwise look up every full region again.
    std::array<Name11, 8> full_region{};
    for (std::uint32_t i = 0; i < table.count; ++i) {
      if (table.tails[i] != kNoDosName) continue;
      const AliasBasis basis = BasisAt(table, i);
      std::size_t digits = 1;
      for (std::uint32_t low = 1, high = 9; low <= kLastAliasTail && table.tails[i] == kNoDosName;
           low = high + 1, high = high * 10 + 9, ++digits) {
        Name11 region;
        std::uint32_t tail = low;
        TailOfName(MakeAlias(basis, low), region, tail);
        if (region == full_region[digits]) continue;
        const std::uint64_t region_hash = HashBytes(region.data(), region.size());
        std::uint32_t* region_slot = FindSlot(regions, region_hash, same_region(region));
        if (*region_slot != 0) {
          Name11 name, ignored;
          DosNameAt(table, EntryInSlot(regions, region_slot), name);
          TailOfName(name, ignored, tail);
          ++tail;
        }
        for (; tail <= high; ++tail) {
          const Name11 alias = MakeAlias(basis, tail);
          const std::uint64_t hash = HashBytes(alias.data(), alias.size());
          std::uint32_t* slot = FindSlot(taken, hash, same_name(alias));
          std::uint32_t holder = i;
          if (*slot != 0) {
            holder = EntryInSlot(taken, slot);
          } else {
            table.tails[i] = tail;
            FillSlot(taken, slot, hash, i);
          }
          *region_slot = 0;
          FillSlot(regions, region_slot, region_hash, holder);
          if (holder == i) break;
        }
        if (tail > high) full_region[digits] = region;
      }
    }
    FreeEntrySet(regions);
  }
  FreeEntrySet(taken);
}

// Finishes a table from its builder: order and names.
void FinishTable(TableBuilder& builder, NameTable& table) {
  SortIntoOrder(builder, table);
  AssignDosNames(table);
}

// The kind of a directory entry from its type, with a stat (following links) only where the
// type is a link or unknown; false for an entry that is not there (such as a dangling link).
bool KindOfEntry(int directory_fd, const dirent& entry, EntryKind& kind) {
  switch (entry.d_type) {
    case DT_REG:
      kind = EntryKind::kFile;
      return true;
    case DT_DIR:
      kind = EntryKind::kDirectory;
      return true;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat status;
      if (fstatat(directory_fd, entry.d_name, &status, 0) != 0) return false;
      kind = S_ISREG(status.st_mode)   ? EntryKind::kFile
             : S_ISDIR(status.st_mode) ? EntryKind::kDirectory
                                       : EntryKind::kSpecial;
      return true;
    }
    default:
      kind = EntryKind::kSpecial;
      return true;
  }
}

}  // namespace

bool ReadNameTable(const std::string& host_directory, NameTable& table) {
  table = NameTable{};
  DIR* directory = opendir(host_directory.c_str());
  if (directory == nullptr) return false;
  const int directory_fd = dirfd(directory);
  TableBuilder builder;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(directory);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    EntryKind kind;
    if (KindOfEntry(directory_fd, *entry, kind)) AddEntry(builder, name, kind);
  }
  const bool read_error = errno != 0;
  closedir(directory);
  if (read_error) {
    // A listing cut short by a read error would pass for the whole directory.
    AbandonBuilder(builder);
    return false;
  }
  FinishTable(builder, table);
  return true;
}

void FreeNameTable(NameTable& table) {
  UnmapFixedRegion(table.keys, table.key_bytes);
  UnmapFixedRegion(table.pool, table.pool_bytes);
  UnmapFixedRegion(table.tails, table.tail_bytes);
  table = NameTable{};
}

void HostNameAt(const NameTable& table, std::uint32_t i, HostName& name) {
  const NameKey& key = table.keys[i];
  const std::uint8_t length = table.pool[key.offset];
  // The key's bytes stored most significant first are the name's first 8 bytes.
  std::uint32_t high = key.high;
  std::uint32_t low = key.low;
  if constexpr (std::endian::native == std::endian::little) {
    high = __builtin_bswap32(high);
    low = __builtin_bswap32(low);
  }
  std::memcpy(name.bytes.data(), &high, 4);
  std::memcpy(name.bytes.data() + 4, &low, 4);
  if (length > kKeyBytes) {
    std::memcpy(name.bytes.data() + kKeyBytes, table.pool + key.offset + kRecordHeader,
                length - kKeyBytes);
  }
  name.length = length;
}

EntryKind KindAt(const NameTable& table, std::uint32_t i) {
  return static_cast<EntryKind>(table.pool[table.keys[i].offset + 1]);
}

bool IsDotNameAt(const NameTable& table, std::uint32_t i) {
  return (table.keys[i].high >> 24) == '.';
}

void PrefetchEntry(const NameTable& table, std::uint32_t i) {
  __builtin_prefetch(table.pool + table.keys[i].offset);
}

bool DosNameAt(const NameTable& table, std::uint32_t i, Name11& name) {
  const std::uint32_t tail = table.tails[i];
  if (tail == kNoDosName) return false;
  if (tail == kClaimsOwnName) {
    HostName host;
    HostNameAt(table, i, host);
    return ShortFormOf(host.View(), name);
  }
  name = MakeAlias(BasisAt(table, i), tail);
  return true;
}

std::vector<std::string> DosNamesForHostNames(std::vector<std::string> host_names) {
  TableBuilder builder;
  for (const std::string& name : host_names)
    AddEntry(builder, name, EntryKind::kFile);
  NameTable table;
  FinishTable(builder, table);
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < table.count; ++i) {
    Name11 name;
    names.push_back(DosNameAt(table, i, name) ? DisplayFormOf(name) : std::string());
  }
  FreeNameTable(table);
  return names;
}

// The name tables are the only users of counted regions, so their bytes are the regions'.
std::size_t NameTableBytesInUse() {
  return RegionBytesInUse();
}
std::size_t NameTablePeakBytes() {
  return RegionPeakBytes();
}
void ResetNameTablePeak() {
  ResetRegionPeak();
}

}  // namespace dos::internal
