// The keys and records of a name table: each host name split into a key holding its first 8
// bytes and a pool record holding the rest, the keys put in host byte order by a radix sort,
// and host names read back from them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/name_table_parts.h"
#include "dos/region.h"

namespace dos::internal {
namespace {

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

}  // namespace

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

void AbandonBuilder(TableBuilder& builder) {
  ReleaseRegion(builder.pool);
  ReleaseRegion(builder.keys);
  builder = TableBuilder{};
}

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

void HostNameAt(const NameTable& table, std::uint32_t i, HostName& name) {
  ReadHostName(table, i, name);
}

EntryKind KindAt(const NameTable& table, std::uint32_t i) {
  return static_cast<EntryKind>(table.pool[table.keys[i].offset + 1]);
}

bool IsDotNameAt(const NameTable& table, std::uint32_t i) {
  return (table.keys[i].high >> 24) == '.';
}

void PrefetchEntry(const NameTable& table, std::uint32_t i) {
  PrefetchRecord(table, i);
}

}  // namespace dos::internal
