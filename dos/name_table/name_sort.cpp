// The records of a name table and their sort: each host name appended as one record in the
// order the directory gives them, then the records put in host byte order into the table's pool.
//
// The sort moves the records themselves, so that the finished pool can be read, and given back,
// from its start as a search walks it. It never holds two whole copies of the records: a run of
// records too large to sort in one block is split by names sampled from it into buckets of
// about a few thousand records, each bucket a region of its own filled in order, and the run's
// memory is given back as it is read; the buckets are then sorted one at a time, each given
// back once its records are in the pool. A block is sorted by a radix sort over the 8 name
// bytes that follow what all of its names share, so names that share a long beginning (as long
// names with one alias basis do) cost no more than others.
//
// What it must give is plain byte order, as std::sort puts the host names in: the plain rule of
// the DOS names, PlainDosNames in tests/dos/names_test.cpp, starts with that sort, and
// tests/dos/name_table_test.cpp (RecordsComeOutInHostByteOrderHoweverTheSortSplitsThem) holds
// the records to std::sort's order however the sort splits them.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/name_table/name_table.h"
#include "dos/name_table/name_table_internal.h"
#include "dos/name_table/region.h"

namespace dos::internal {
namespace {

constexpr std::uint32_t kMaxSplitters = 255;  // the splitters' keys fill a table of 256
constexpr std::uint32_t kOversampling = 8;    // names sampled per splitter
// Records classified together: each one's search through the splitters is a chain of
// dependent steps, and stepping several chains at once lets the processor overlap them.
constexpr std::uint32_t kClassifyBatch = 16;
// Bytes a record is copied in when it is no longer, so that short records move with one fixed
// copy; the regions keep that much room past their last record.
constexpr std::size_t kQuickCopy = 32;

// A run of records back to back in a region of its own.
struct RecordRun {
  GrowingRegion region;     // the records; region.used is their total size
  std::uint32_t count = 0;  // records
  // Known, like the strides, only for the run the builder made: the bytes all its names share,
  // and the offset of every kBuilderStride-th record. A bucket has neither.
  std::size_t shared = 0;
  const std::uint32_t* strides = nullptr;
};

// The names a run is split by, in ascending order and all different, with their keys at the
// length all names of the run share.
struct Splitters {
  std::size_t shared = 0;                 // bytes every name of the run shares
  std::uint32_t count = 0;                // splitters, at most kMaxSplitters
  std::array<std::uint64_t, 256> keys{};  // KeyAt shared of each; all ones past count
  // Bytes the names of each bucket share at least: those its two splitters share, or those of
  // the run for the first and last buckets.
  std::array<std::uint16_t, 256> bucket_shared{};
  std::vector<std::string_view> names;  // into text
  std::vector<char> text;               // the splitters' bytes
};

// A run split into buckets by splitters: bucket b holds the names above splitter b - 1 and up
// to splitter b, the last one those above every splitter.
struct RunBuckets {
  Splitters splitters;
  std::vector<RecordRun> buckets;  // splitters.count + 1 of them
};

// A run being split gives its memory back each time this many more bytes have been read.
constexpr std::size_t kReturnStep = std::size_t{256} << 10;

SortLimits sort_limits;

// The pool being written in host byte order, with its marks.
struct OrderedPool {
  GrowingRegion pool;              // the records written so far
  std::uint32_t* marks = nullptr;  // the pool offset of every kGroupSize-th record
  std::uint32_t written = 0;       // records written
};

// One record of a block being sorted: its sort key and where it lies.
struct BlockItem {
  std::uint64_t key;     // KeyAt the block's shared length
  std::uint32_t offset;  // of the record in the block's region
};

// The work areas of the block sort, kept from one block to the next and freed at the end.
struct SortScratch {
  std::vector<BlockItem> items;
  std::vector<BlockItem> spare;
};

// The 8 bytes of a name from `depth` on as one big-endian number, zeros past the name's end.
// Names hold no zero byte, so two names alike up to depth order like their keys wherever the
// keys differ.
inline std::uint64_t KeyAt(std::string_view name, std::size_t depth) {
  std::uint64_t word = 0;
  if (name.size() >= depth + 8) {
    std::memcpy(&word, name.data() + depth, 8);
  } else if (name.size() > depth) {
    std::memcpy(&word, name.data() + depth, name.size() - depth);
  }
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// How many leading bytes two names share, counting no further than limit.
std::size_t SharedLength(std::string_view a, std::string_view b, std::size_t limit) {
  limit = std::min({limit, a.size(), b.size()});
  std::size_t i = 0;
  for (; i + 8 <= limit; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      const std::uint64_t diff = x ^ y;
      const int first = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                   : std::countl_zero(diff);
      return std::min(limit, i + static_cast<std::size_t>(first) / 8);
    }
  }
  while (i < limit && a[i] == b[i])
    ++i;
  return i;
}

// Copies the record at `from` of a region mapped up to `from_end` to `to`, which has room for
// kQuickCopy bytes; returns its size. Bytes past the record may be copied along.
inline std::size_t CopyRecord(std::uint8_t* to, const std::uint8_t* from,
                              const std::uint8_t* from_end) {
  const std::size_t size = kRecordHeader + from[0];
  if (size <= kQuickCopy && from + kQuickCopy <= from_end) {
    __builtin_memcpy(to, from, kQuickCopy);
  } else {
    std::memcpy(to, from, size);
  }
  return size;
}

// Appends the record at `from` of a region mapped up to `from_end` to a region.
inline void AppendRecord(GrowingRegion& region, const std::uint8_t* from,
                         const std::uint8_t* from_end) {
  MakeRoomIn(region, kRecordHeader + 255);
  CommitToRegion(region, CopyRecord(region.data + region.used, from, from_end));
}

// Sorts items by key with a least-significant-first radix sort in digits of kDigitBits bits
// over the span of key bits set in `differing`, using spare as the second buffer.
template <unsigned kDigitBits>
void SortItemsByKey(std::vector<BlockItem>& items, std::vector<BlockItem>& spare,
                    std::uint64_t differing) {
  constexpr std::uint64_t kDigitMask = (std::uint64_t{1} << kDigitBits) - 1;
  const std::size_t count = items.size();
  spare.resize(count);
  BlockItem* from = items.data();
  BlockItem* to = spare.data();
  const unsigned lowest = differing == 0 ? 64 : static_cast<unsigned>(std::countr_zero(differing));
  const unsigned end = 64 - static_cast<unsigned>(std::countl_zero(differing));
  for (unsigned shift = lowest; shift < end; shift += kDigitBits) {
    std::array<std::uint32_t, kDigitMask + 1> next{};
    for (std::size_t i = 0; i < count; ++i)
      ++next[(from[i].key >> shift) & kDigitMask];
    std::uint32_t at = 0;
    for (std::uint32_t& size : next) {
      const std::uint32_t here = size;
      size = at;
      at += here;
    }
    for (std::size_t i = 0; i < count; ++i)
      to[next[(from[i].key >> shift) & kDigitMask]++] = from[i];
    std::swap(from, to);
  }
  if (from != items.data()) std::copy(from, from + count, items.data());
}

// Sorts the items of a block by key with a least-significant-first radix sort over the span of
// key bits that differ within the block (the bits set in `differing`), then items of equal keys
// by the rest of their names. Digits are of 8 bits for a small block, where clearing and
// summing a larger table would cost more than the passes it saves, and of 11 bits otherwise.
void SortBlockItems(const std::uint8_t* data, std::size_t shared, std::uint64_t differing,
                    SortScratch& scratch) {
  std::vector<BlockItem>& items = scratch.items;
  const std::size_t count = items.size();
  if (count < 8192) {
    SortItemsByKey<8>(items, scratch.spare, differing);
  } else {
    SortItemsByKey<11>(items, scratch.spare, differing);
  }
  const auto rest_less = [data, shared](const BlockItem& a, const BlockItem& b) {
    return CompareShort(NameOfRecord(data, a.offset).substr(shared),
                        NameOfRecord(data, b.offset).substr(shared)) < 0;
  };
  for (std::size_t start = 0; start < count;) {
    std::size_t end = start + 1;
    while (end < count && items[end].key == items[start].key)
      ++end;
    if (end - start > 1) std::sort(items.begin() + start, items.begin() + end, rest_less);
    start = end;
  }
}

// Sorts a run whose names all share their first `shared` bytes (or more) as one block and
// appends its records to the pool in order; frees the run.
void SortBlock(RecordRun& run, std::size_t shared, OrderedPool& out, SortScratch& scratch) {
  const std::uint8_t* data = run.region.data;
  const std::uint8_t* data_end = data + run.region.mapped;
  std::vector<BlockItem>& items = scratch.items;
  items.resize(run.count);
  std::uint64_t differing = 0;
  std::size_t offset = 0;
  for (BlockItem& item : items) {
    item = {KeyAt(NameOfRecord(data, offset), shared), static_cast<std::uint32_t>(offset)};
    differing |= item.key ^ items[0].key;
    offset = NextRecordOffset(data, offset);
  }
  SortBlockItems(data, shared, differing, scratch);
  // The whole block's room is made at once, so the copies run without checks.
  const std::size_t bytes = run.region.used;
  MakeRoomIn(out.pool, bytes + kQuickCopy);
  std::uint8_t* const pool = out.pool.data;
  std::size_t used = out.pool.used;
  std::uint32_t written = out.written;
  for (const BlockItem& item : items) {
    if (written % kGroupSize == 0)
      out.marks[written / kGroupSize] = static_cast<std::uint32_t>(used);
    used += CopyRecord(pool + used, data + item.offset, data_end);
    ++written;
  }
  out.written = written;
  CommitToRegion(out.pool, bytes);
  ReleaseRegion(run.region);
  run.count = 0;
}

// Where the samples of a run lie: sample k at a place picked within the k-th of `samples`
// equal stretches of the run, so the samples come in the run's order and one pass finds them
// all.
struct SamplePlaces {
  std::uint64_t count = 0;             // records in the run
  std::uint64_t samples = 0;           // samples taken, 1 to count
  std::uint32_t random = 0x9E3779B9u;  // the state of the generator that picks the places
};

// The record number of a sample; samples are asked for in order, from 0.
std::uint64_t PlaceOfSample(SamplePlaces& places, std::uint32_t sample) {
  places.random = places.random * 1664525u + 1013904223u;
  const std::uint64_t start = sample * places.count / places.samples;
  const std::uint64_t end = (sample + std::uint64_t{1}) * places.count / places.samples;
  return start + (places.random >> 8) % std::max<std::uint64_t>(end - start, 1);
}

// The offsets of the samples of the builder's run, each found from the place the builder
// noted before it.
std::vector<std::uint32_t> SampleFromStrides(const RecordRun& run, SamplePlaces& places) {
  const std::uint8_t* data = run.region.data;
  std::vector<std::uint32_t> offsets;
  offsets.reserve(places.samples);
  for (std::uint32_t sample = 0; sample < places.samples; ++sample) {
    const auto place = static_cast<std::uint32_t>(PlaceOfSample(places, sample));
    std::size_t offset = run.strides[place / kBuilderStride];
    for (std::uint32_t k = place % kBuilderStride; k > 0; --k)
      offset = NextRecordOffset(data, offset);
    offsets.push_back(static_cast<std::uint32_t>(offset));
  }
  return offsets;
}

// The offsets of the samples of a bucket, found in one pass through it that also gives the
// bytes all its names share (in `shared`).
std::vector<std::uint32_t> SampleInOnePass(const RecordRun& run, SamplePlaces& places,
                                           std::size_t& shared) {
  const std::uint8_t* data = run.region.data;
  std::vector<std::uint32_t> offsets;
  offsets.reserve(places.samples);
  const std::string_view first = NameOfRecord(data, 0);
  shared = first.size();
  std::uint64_t next_place = PlaceOfSample(places, 0);
  std::size_t offset = 0;
  for (std::uint32_t k = 0; k < run.count; ++k) {
    shared = SharedLength(first, NameOfRecord(data, offset), shared);
    if (k == next_place) {
      offsets.push_back(static_cast<std::uint32_t>(offset));
      if (offsets.size() < places.samples)
        next_place = PlaceOfSample(places, static_cast<std::uint32_t>(offsets.size()));
    }
    offset = NextRecordOffset(data, offset);
  }
  return offsets;
}

// The offsets of at most `wanted` splitters from the sorted samples: at even steps through
// them, the largest sample left out so that no bucket takes the whole run, and a name equal to
// the splitter before it passed over.
std::vector<std::uint32_t> PickFromSamples(const std::uint8_t* data,
                                           const std::vector<std::uint32_t>& sorted,
                                           std::uint32_t wanted) {
  std::vector<std::uint32_t> chosen;
  for (std::uint32_t j = 0; j < wanted; ++j) {
    const std::uint32_t at = static_cast<std::uint32_t>(std::uint64_t{j + 1} * sorted.size() /
                                                        (std::uint64_t{wanted} + 1));
    if (at >= sorted.size() - 1) break;
    const std::uint32_t candidate = sorted[at];
    if (!chosen.empty() && NameOfRecord(data, chosen.back()) == NameOfRecord(data, candidate)) {
      continue;
    }
    chosen.push_back(candidate);
  }
  return chosen;
}

// Fills the splitters from the records chosen, in ascending order: their names copied out of
// the run, their keys, and what the names of each bucket share.
void FillSplitters(const std::uint8_t* data, const std::vector<std::uint32_t>& chosen,
                   std::size_t shared, Splitters& splitters) {
  splitters.shared = shared;
  splitters.count = static_cast<std::uint32_t>(chosen.size());
  splitters.keys.fill(UINT64_MAX);
  std::size_t bytes = 0;
  for (const std::uint32_t at : chosen)
    bytes += data[at];
  splitters.text.resize(bytes);
  splitters.names.clear();
  std::size_t at_text = 0;
  for (std::uint32_t j = 0; j < splitters.count; ++j) {
    const std::string_view name = NameOfRecord(data, chosen[j]);
    std::memcpy(splitters.text.data() + at_text, name.data(), name.size());
    splitters.names.emplace_back(splitters.text.data() + at_text, name.size());
    splitters.keys[j] = KeyAt(name, splitters.shared);
    at_text += name.size();
  }
  splitters.bucket_shared.fill(static_cast<std::uint16_t>(splitters.shared));
  for (std::uint32_t j = 1; j < splitters.count; ++j) {
    const std::string_view low = splitters.names[j - 1], high = splitters.names[j];
    splitters.bucket_shared[j] = static_cast<std::uint16_t>(SharedLength(low, high, high.size()));
  }
}

// Picks the splitters of a run: names sampled at spread-out places (from the builder's notes
// for its run, in one pass for a bucket), sorted, and every kOversampling-th of them.
void ChooseSplitters(const RecordRun& run, std::uint32_t wanted, Splitters& splitters) {
  const std::uint8_t* data = run.region.data;
  SamplePlaces places;
  places.count = run.count;
  places.samples = std::min<std::uint64_t>(run.count, std::uint64_t{wanted} * kOversampling);
  std::size_t shared = run.shared;
  std::vector<std::uint32_t> offsets = run.strides != nullptr
                                           ? SampleFromStrides(run, places)
                                           : SampleInOnePass(run, places, shared);
  std::sort(offsets.begin(), offsets.end(), [data](std::uint32_t a, std::uint32_t b) {
    return CompareShort(NameOfRecord(data, a), NameOfRecord(data, b)) < 0;
  });
  FillSplitters(data, PickFromSamples(data, offsets, wanted), shared, splitters);
}

// Finds the bucket of each of kClassifyBatch names of the run the splitters came from: the
// first splitter not below the name, or one past the last. The keys settle it in all but the
// rare case of a key equal to a splitter's.
void ClassifyBatch(const Splitters& splitters, const std::string_view* names,
                   std::uint32_t* buckets) {
  const std::uint64_t* keys = splitters.keys.data();
  const std::size_t shared = splitters.shared;
  std::uint64_t name_keys[kClassifyBatch];
  std::uint32_t at[kClassifyBatch];
  for (std::uint32_t j = 0; j < kClassifyBatch; ++j) {
    name_keys[j] = KeyAt(names[j], shared);
    at[j] = 0;
  }
  // Arithmetic rather than a choice, so that no step waits on a guessed branch; the steps halve
  // from half the smallest power of two above the splitters, the keys past them being all ones.
  for (std::uint32_t step = std::bit_ceil(splitters.count + 1) / 2; step != 0; step >>= 1) {
#pragma GCC unroll 16
    for (std::uint32_t j = 0; j < kClassifyBatch; ++j)
      at[j] += step & -static_cast<std::uint32_t>(keys[at[j] + step - 1] < name_keys[j]);
  }
  for (std::uint32_t j = 0; j < kClassifyBatch; ++j) {
    std::uint32_t bucket = at[j];
    while (bucket < splitters.count && keys[bucket] == name_keys[j] &&
           CompareShort(names[j].substr(shared), splitters.names[bucket].substr(shared)) > 0) {
      ++bucket;
    }
    buckets[j] = bucket;
  }
}

// Appends each of `count` records (1 to kClassifyBatch, each within memory readable up to
// `from_end`) to its bucket.
void PlaceBatch(RunBuckets& split, const std::uint8_t* const* records, std::uint32_t count,
                const std::uint8_t* from_end) {
  std::string_view names[kClassifyBatch];
  for (std::uint32_t j = 0; j < kClassifyBatch; ++j)  // a short batch is filled up
    names[j] = NameOfRecord(records[j < count ? j : 0], 0);
  std::uint32_t chosen[kClassifyBatch];
  ClassifyBatch(split.splitters, names, chosen);
  for (std::uint32_t j = 0; j < count; ++j) {
    RecordRun& bucket = split.buckets[chosen[j]];
    AppendRecord(bucket.region, records[j], from_end);
    ++bucket.count;
  }
}

// Splits a run by about `wanted` splitters sampled from it into buckets, giving the run's
// memory back as it is read and freeing it; false (with the run left as it is) when its names
// are all alike and cannot be split.
bool SplitRun(RecordRun& run, std::uint32_t wanted, RunBuckets& split) {
  ChooseSplitters(run, wanted, split.splitters);
  if (split.splitters.count == 0) return false;
  split.buckets.assign(split.splitters.count + 1, RecordRun{});
  const std::uint8_t* data = run.region.data;
  const std::uint8_t* data_end = data + run.region.mapped;
  std::size_t offset = 0;
  std::size_t next_return = kReturnStep;
  for (std::uint32_t k = 0; k < run.count;) {
    const std::uint32_t batch = std::min(kClassifyBatch, run.count - k);
    const std::uint8_t* records[kClassifyBatch];
    for (std::uint32_t j = 0; j < batch; ++j) {
      records[j] = data + offset;
      offset = NextRecordOffset(data, offset);
    }
    PlaceBatch(split, records, batch, data_end);
    k += batch;
    if (offset >= next_return) {
      ReturnFrontPages(run.region, offset);
      next_return = offset + kReturnStep;
    }
  }
  ReleaseRegion(run.region);
  run.count = 0;
  return true;
}

void SortRun(RecordRun& run, OrderedPool& out, SortScratch& scratch);

// Sorts the buckets of a split run of `count` records in turn and appends their records to the
// pool in order; frees them.
void SortBuckets(RunBuckets& split, std::uint32_t count, OrderedPool& out, SortScratch& scratch) {
  for (std::uint32_t b = 0; b < split.buckets.size(); ++b) {
    RecordRun& bucket = split.buckets[b];
    if (bucket.count == 0) continue;
    // A bucket holds at most the records up to its splitter, so it is smaller than its run
    // unless every name is alike; those are sorted as one block whatever their number.
    if (bucket.count <= sort_limits.local_limit || bucket.count == count) {
      SortBlock(bucket, split.splitters.bucket_shared[b], out, scratch);
    } else {
      SortRun(bucket, out, scratch);
    }
  }
}

// Sorts a run and appends its records to the pool in order; frees the run.
void SortRun(RecordRun& run, OrderedPool& out, SortScratch& scratch) {
  if (run.count <= sort_limits.local_limit) {
    // Only the builder's run comes here this small: a bucket this small is sorted as a block
    // where it is split off.
    SortBlock(run, run.shared, out, scratch);
    return;
  }
  const std::uint32_t count = run.count;
  const std::uint32_t wanted = std::clamp<std::uint32_t>(
      count / std::max<std::uint32_t>(sort_limits.bucket_target, 1), 1, kMaxSplitters);
  RunBuckets split;
  if (!SplitRun(run, wanted, split)) {  // only names alike: nothing to split by
    SortBlock(run, split.splitters.shared, out, scratch);
    return;
  }
  SortBuckets(split, count, out, scratch);
}

}  // namespace

void SetSortLimits(const SortLimits& limits) {
  sort_limits = limits;
}

void AddEntry(TableBuilder& builder, std::string_view name, EntryKind kind) {
  if (name.empty() || name.size() > 255) return;
  const std::size_t size = kRecordHeader + name.size();
  MakeRoomIn(builder.pool, size);
  if (builder.pool.used > UINT32_MAX - 256 || builder.count == UINT32_MAX) {
    RunError(kErrorHeapOverflow);
  }
  builder.shared = builder.count == 0
                       ? name.size()
                       : SharedLength(NameOfRecord(builder.pool.data, 0), name, builder.shared);
  if (builder.count % kBuilderStride == 0) {
    builder.strides.push_back(static_cast<std::uint32_t>(builder.pool.used));
  }
  std::uint8_t* record = builder.pool.data + builder.pool.used;
  record[0] = static_cast<std::uint8_t>(name.size());
  record[1] = static_cast<std::uint8_t>(kind);
  std::memcpy(record + kRecordHeader, name.data(), name.size());
  CommitToRegion(builder.pool, size);
  ++builder.count;
}

void AbandonBuilder(TableBuilder& builder) {
  ReleaseRegion(builder.pool);
  builder = TableBuilder{};
}

void SortIntoOrder(TableBuilder& builder, NameTable& table) {
  if (builder.count == 0) {
    AbandonBuilder(builder);
    return;
  }
  OrderedPool out;
  table.count = builder.count;
  table.mark_bytes = std::size_t{(table.count + kGroupSize - 1) / kGroupSize} * 4;
  out.marks = static_cast<std::uint32_t*>(MapFixedRegion(table.mark_bytes));
  const std::vector<std::uint32_t> strides = std::move(builder.strides);
  RecordRun run{builder.pool, builder.count, builder.shared, strides.data()};
  builder = TableBuilder{};
  SortScratch scratch;
  SortRun(run, out, scratch);
  table.marks = out.marks;
  table.pool = out.pool.data;
  table.pool_bytes = TrimRegion(out.pool);
}

}  // namespace dos::internal
