// The name table of one host directory: every host name read once into a byte pool, put in
// host byte order, and given its DOS name (its own when it is a valid 8.3 name that no earlier
// name claimed, otherwise an alias with the lowest free numeric tail). The memory kept per
// entry is the pool record plus two 32-bit words; DOS names are worked out again on demand.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace dos::internal {
namespace {

// Bytes the tables hold, for the benchmark's figure of memory per entry.
struct TableMemory {
  std::size_t in_use = 0;  // bytes mapped (or touched, for growing regions) now
  std::size_t peak = 0;    // most bytes in use since the last reset
};

TableMemory memory;

// Adds to or takes from the bytes in use, keeping the peak.
void CountBytes(std::size_t added, std::size_t removed) {
  memory.in_use = memory.in_use + added - removed;
  memory.peak = std::max(memory.peak, memory.in_use);
}

// Rounds a byte count up to whole pages.
std::size_t PageRoundUp(std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

// Maps zero-filled memory for a table; running out of memory is run-time error 203.
void* MapBytes(std::size_t bytes) {
  const std::size_t size = PageRoundUp(std::max<std::size_t>(bytes, 1));
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) RunError(kErrorHeapOverflow);
  CountBytes(size, 0);
  return block;
}

// Gives a mapping of MapBytes back to the system.
void UnmapBytes(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  const std::size_t size = PageRoundUp(std::max<std::size_t>(bytes, 1));
  munmap(block, size);
  CountBytes(0, size);
}

// Cuts a mapping of MapBytes down to fewer bytes in place, returning the rest to the system.
void ShrinkBytes(void* block, std::size_t bytes, std::size_t new_bytes) {
  const std::size_t size = PageRoundUp(std::max<std::size_t>(bytes, 1));
  const std::size_t new_size = PageRoundUp(std::max<std::size_t>(new_bytes, 1));
  if (new_size >= size) return;
  munmap(static_cast<char*>(block) + new_size, size - new_size);
  CountBytes(0, size - new_size);
}

// A region that grows while the directory is read; only the pages written are counted,
// since the system backs no others.
struct GrowingRegion {
  std::uint8_t* data = nullptr;  // start of the mapping
  std::size_t mapped = 0;        // bytes of address space mapped
  std::size_t used = 0;          // bytes written
  std::size_t counted = 0;       // bytes counted in TableMemory (used, rounded to pages)
};

// Makes room for `extra` more bytes, moving the mapping when it must grow.
void Reserve(GrowingRegion& region, std::size_t extra) {
  if (region.used + extra <= region.mapped) return;
  std::size_t size = std::max<std::size_t>(region.mapped * 2, std::size_t{64} << 10);
  while (size < region.used + extra)
    size *= 2;
  void* moved = region.data == nullptr ? mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                       : mremap(region.data, region.mapped, size, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) RunError(kErrorHeapOverflow);
  region.data = static_cast<std::uint8_t*>(moved);
  region.mapped = size;
}

// Notes that `bytes` more bytes were written at the end of the region.
void Commit(GrowingRegion& region, std::size_t bytes) {
  region.used += bytes;
  if (region.used > region.counted) {
    const std::size_t counted = PageRoundUp(region.used);
    CountBytes(counted - region.counted, 0);
    region.counted = counted;
  }
}

// Unmaps the pages of a region past those written, which were never counted; the rest
// becomes a mapping of MapBytes of the returned size.
std::size_t TrimRegion(GrowingRegion& region) {
  const std::size_t kept = PageRoundUp(region.used);
  if (region.mapped > kept) munmap(region.data + kept, region.mapped - kept);
  return region.used;
}

// Unmaps a region entirely.
void Release(GrowingRegion& region) {
  if (region.data != nullptr) munmap(region.data, region.mapped);
  CountBytes(0, region.counted);
  region = GrowingRegion{};
}

// The sort key of one entry: the first 8 bytes of its host name, big-endian with zeros
// after a shorter name, and the offset of its pool record. Names hold no zero byte, so keys
// order like the names until two names share their first 8 bytes.
struct SortKey {
  std::uint32_t high = 0;
  std::uint32_t low = 0;
  std::uint32_t offset = 0;
};
static_assert(sizeof(SortKey) == 12);

constexpr std::size_t kRecordHeader = 2;  // length byte, kind byte

// The table being built: the pool and the keys, both grown as the directory is read.
struct TableBuilder {
  GrowingRegion pool;
  GrowingRegion keys;
  std::uint32_t count = 0;
};

// Adds one host name of the given kind to the table being built.
void AddEntry(TableBuilder& builder, std::string_view name, EntryKind kind) {
  if (name.empty() || name.size() > 255) return;
  Reserve(builder.pool, kRecordHeader + name.size());
  Reserve(builder.keys, sizeof(SortKey));
  if (builder.pool.used > UINT32_MAX - 256 || builder.count == UINT32_MAX) {
    RunError(kErrorHeapOverflow);
  }
  std::uint8_t* record = builder.pool.data + builder.pool.used;
  record[0] = static_cast<std::uint8_t>(name.size());
  record[1] = static_cast<std::uint8_t>(kind);
  std::memcpy(record + kRecordHeader, name.data(), name.size());
  std::uint8_t first[8] = {};
  std::memcpy(first, name.data(), std::min<std::size_t>(name.size(), 8));
  SortKey key;
  key.high = std::uint32_t{first[0]} << 24 | std::uint32_t{first[1]} << 16 |
             std::uint32_t{first[2]} << 8 | first[3];
  key.low = std::uint32_t{first[4]} << 24 | std::uint32_t{first[5]} << 16 |
            std::uint32_t{first[6]} << 8 | first[7];
  key.offset = static_cast<std::uint32_t>(builder.pool.used);
  std::memcpy(builder.keys.data + builder.keys.used, &key, sizeof key);
  Commit(builder.pool, kRecordHeader + name.size());
  Commit(builder.keys, sizeof key);
  ++builder.count;
}

// Frees a builder that will not become a table.
void AbandonBuilder(TableBuilder& builder) {
  Release(builder.pool);
  Release(builder.keys);
  builder = TableBuilder{};
}

// The host name of the pool record at an offset.
std::string_view NameAtOffset(const std::uint8_t* pool, std::uint32_t offset) {
  return {reinterpret_cast<const char*>(pool + offset + kRecordHeader), pool[offset]};
}

// Puts the keys in host byte order and turns them into the table's order index, in place.
void SortIntoOrder(TableBuilder& builder, NameTable& table) {
  if (builder.count == 0) {
    AbandonBuilder(builder);
    return;
  }
  auto* keys = reinterpret_cast<SortKey*>(builder.keys.data);
  const std::uint8_t* pool = builder.pool.data;
  std::sort(keys, keys + builder.count, [pool](const SortKey& a, const SortKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    const std::string_view name_a = NameAtOffset(pool, a.offset);
    const std::string_view name_b = NameAtOffset(pool, b.offset);
    return CompareShort(name_a.substr(std::min<std::size_t>(name_a.size(), 8)),
                        name_b.substr(std::min<std::size_t>(name_b.size(), 8))) < 0;
  });
  // Each 4-byte offset lands at or before the key it came from, which is read first.
  for (std::uint32_t i = 0; i < builder.count; ++i) {
    std::uint32_t offset;
    std::memcpy(&offset, builder.keys.data + std::size_t{i} * sizeof(SortKey) + 8, sizeof offset);
    std::memcpy(builder.keys.data + std::size_t{i} * 4, &offset, sizeof offset);
  }
  // The regions become plain mappings of the table, cut to what they hold.
  table.count = builder.count;
  table.pool = builder.pool.data;
  table.pool_bytes = TrimRegion(builder.pool);
  table.order = reinterpret_cast<std::uint32_t*>(builder.keys.data);
  table.index_bytes = TrimRegion(builder.keys);
  ShrinkBytes(table.order, table.index_bytes, std::size_t{table.count} * 4);
  table.index_bytes = std::size_t{table.count} * 4;
  builder = TableBuilder{};
}

// An open-addressing set of entry numbers; each slot holds the entry number plus one in its
// low bits and a few bits of the key's hash above them, so most probes never look at a name.
struct EntrySet {
  std::uint32_t* slots = nullptr;
  std::size_t bytes = 0;
  std::uint32_t capacity = 0;
  unsigned index_bits = 32;  // low bits holding the entry number plus one
};

// Makes a set with room for `entries` entries at a load of at most four fifths.
EntrySet MakeEntrySet(std::uint32_t entries) {
  EntrySet set;
  set.capacity = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{entries} * 5 / 4 + 16, UINT32_MAX));
  set.bytes = std::size_t{set.capacity} * 4;
  set.slots = static_cast<std::uint32_t*>(MapBytes(set.bytes));
  set.index_bits = static_cast<unsigned>(std::bit_width(entries));
  return set;
}

// Frees a set.
void FreeEntrySet(EntrySet& set) {
  UnmapBytes(set.slots, set.bytes);
  set = EntrySet{};
}

// The slot holding an entry whose key equals the wanted one (by `same(entry)`), or the empty
// slot where it would go.
template <typename Same>
std::uint32_t* FindSlot(const EntrySet& set, std::uint64_t hash, Same same) {
  const std::uint32_t index_mask =
      set.index_bits >= 32 ? UINT32_MAX : (std::uint32_t{1} << set.index_bits) - 1;
  const std::uint32_t tag =
      set.index_bits >= 32 ? 0 : static_cast<std::uint32_t>(hash) & ~index_mask;
  std::size_t at = static_cast<std::size_t>(((hash >> 32) * set.capacity) >> 32);
  for (;;) {
    std::uint32_t* slot = set.slots + at;
    if (*slot == 0) return slot;
    if ((*slot & ~index_mask) == tag && same((*slot & index_mask) - 1)) return slot;
    if (++at == set.capacity) at = 0;
  }
}

// Fills a slot found empty by FindSlot with an entry.
void FillSlot(const EntrySet& set, std::uint32_t* slot, std::uint64_t hash, std::uint32_t entry) {
  const std::uint32_t index_mask =
      set.index_bits >= 32 ? UINT32_MAX : (std::uint32_t{1} << set.index_bits) - 1;
  *slot = (static_cast<std::uint32_t>(hash) & ~index_mask) | (entry + 1);
}

// The entry a full slot holds.
std::uint32_t EntryInSlot(const EntrySet& set, const std::uint32_t* slot) {
  const std::uint32_t index_mask =
      set.index_bits >= 32 ? UINT32_MAX : (std::uint32_t{1} << set.index_bits) - 1;
  return (*slot & index_mask) - 1;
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

// The key under which aliases share their numbering: the first 6 bytes of the primary name
// and the extension give the same alias for every tail, since a tail of two or more digits
// keeps fewer bytes of the primary.
struct AliasGroup {
  char bytes[9] = {};
  std::uint8_t length = 0;
};

// The numbering group of an alias basis.
AliasGroup GroupOf(const AliasBasis& basis) {
  AliasGroup group;
  const std::size_t primary = std::min<std::size_t>(basis.primary_length, 6);
  std::memcpy(group.bytes, basis.primary.data(), primary);
  group.bytes[primary] = '.';
  std::memcpy(group.bytes + primary + 1, basis.extension.data(), basis.extension_length);
  group.length = static_cast<std::uint8_t>(primary + 1 + basis.extension_length);
  return group;
}

// The alias basis of entry i.
AliasBasis BasisAt(const NameTable& table, std::uint32_t i) {
  ConvertedName converted;
  ConvertHostName(HostNameAt(table, i), converted);
  AliasBasis basis;
  MakeAliasBasis(converted, basis);
  return basis;
}

// Gives every entry its DOS name: valid 8.3 names claim themselves in host byte order (the
// first claimant wins), then every other entry takes its basis with the lowest free tail.
void AssignDosNames(NameTable& table) {
  table.tail_bytes = std::size_t{table.count} * 4;
  table.tails = static_cast<std::uint32_t*>(MapBytes(table.tail_bytes));
  if (table.count == 0) return;
  EntrySet taken = MakeEntrySet(table.count);
  const auto same_name = [&table](const Name11& name) {
    return [&table, &name](std::uint32_t entry) {
      Name11 other;
      return DosNameAt(table, entry, other) && other == name;
    };
  };
  std::uint32_t without_name = 0;
  for (std::uint32_t i = 0; i < table.count; ++i) {
    ConvertedName converted;
    ConvertHostName(HostNameAt(table, i), converted);
    Name11 form;
    if (!IsValidShortName(converted, form)) {
      ++without_name;
      continue;
    }
    const std::uint64_t hash = HashBytes(form.data(), form.size());
    std::uint32_t* slot = FindSlot(taken, hash, same_name(form));
    if (*slot != 0) {
      ++without_name;
      continue;
    }
    table.tails[i] = kClaimsOwnName;
    FillSlot(taken, slot, hash, i);
  }
  if (without_name != 0) {
    // Per numbering group, the entry that took the group's highest tail so far: tails below
    // it are all taken, so the next search starts after it.
    EntrySet groups = MakeEntrySet(without_name);
    for (std::uint32_t i = 0; i < table.count; ++i) {
      if (table.tails[i] != kNoDosName) continue;
      const AliasBasis basis = BasisAt(table, i);
      const AliasGroup group = GroupOf(basis);
      const std::uint64_t group_hash = HashBytes(group.bytes, group.length);
      std::uint32_t* group_slot =
          FindSlot(groups, group_hash, [&table, &group](std::uint32_t entry) {
            const AliasGroup other = GroupOf(BasisAt(table, entry));
            return other.length == group.length &&
                   std::memcmp(other.bytes, group.bytes, group.length) == 0;
          });
      std::uint32_t tail = 1;
      if (*group_slot != 0) {
        const std::uint32_t last = table.tails[EntryInSlot(groups, group_slot)];
        if (last == kNoDosName) continue;  // the group has used up every tail
        tail = last + 1;
      }
      *group_slot = 0;
      FillSlot(groups, group_slot, group_hash, i);
      for (; tail <= kLastAliasTail; ++tail) {
        const Name11 alias = MakeAlias(basis, tail);
        const std::uint64_t hash = HashBytes(alias.data(), alias.size());
        std::uint32_t* slot = FindSlot(taken, hash, same_name(alias));
        if (*slot != 0) continue;
        table.tails[i] = tail;
        FillSlot(taken, slot, hash, i);
        break;
      }
    }
    FreeEntrySet(groups);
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
  if (table.pool != nullptr) UnmapBytes(table.pool, table.pool_bytes);
  if (table.order != nullptr) UnmapBytes(table.order, table.index_bytes);
  if (table.tails != nullptr) UnmapBytes(table.tails, table.tail_bytes);
  table = NameTable{};
}

std::string_view HostNameAt(const NameTable& table, std::uint32_t i) {
  return NameAtOffset(table.pool, table.order[i]);
}

EntryKind KindAt(const NameTable& table, std::uint32_t i) {
  return static_cast<EntryKind>(table.pool[table.order[i] + 1]);
}

bool DosNameAt(const NameTable& table, std::uint32_t i, Name11& name) {
  const std::uint32_t tail = table.tails[i];
  if (tail == kNoDosName) return false;
  ConvertedName converted;
  ConvertHostName(HostNameAt(table, i), converted);
  if (tail == kClaimsOwnName) return IsValidShortName(converted, name);
  AliasBasis basis;
  MakeAliasBasis(converted, basis);
  name = MakeAlias(basis, tail);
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

std::size_t NameTableBytesInUse() {
  return memory.in_use;
}
std::size_t NameTablePeakBytes() {
  return memory.peak;
}
void ResetNameTablePeak() {
  memory.peak = memory.in_use;
}

}  // namespace dos::internal
