// The entry list of one pick: every matching directory entry in a node of the entry arena,
// linked both ways in name order.
//
// The nodes are first chained in the order the directory search reports them, then that chain
// is merge sorted and the back links set in one pass. That gives the same list an insertion
// sort would (equal names in report order, ascending byte order, shorter name first on a
// common prefix) at n log n cost, which matters because the host's directories are not limited
// by a 640 KB heap.
#include "dirpick/entry_list.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

#include "dirpick/entry_list_internal.h"
#include "dos/dos.h"

namespace dirpick {
namespace {

// True when name a sorts before name b: unsigned bytes over the shorter length, then the
// shorter name first.
inline bool NameLess(const dos::ShortString<12>& a, const dos::ShortString<12>& b) {
  const std::size_t common = a.length < b.length ? a.length : b.length;
  const int order = std::memcmp(a.bytes.data(), b.bytes.data(), common);
  return order < 0 || (order == 0 && a.length < b.length);
}

// Merges two sorted Next chains into one; on equal names the node of the earlier chain comes
// first, which keeps the sort stable.
EntryNode* MergeChains(EntryNode* earlier, EntryNode* later) {
  EntryNode* head = nullptr;
  EntryNode** tail = &head;
  while (earlier != nullptr && later != nullptr) {
    if (NameLess(later->Name, earlier->Name)) {
      *tail = later;
      tail = &later->Next;
      later = later->Next;
    } else {
      *tail = earlier;
      tail = &earlier->Next;
      earlier = earlier->Next;
    }
  }
  *tail = earlier != nullptr ? earlier : later;
  return head;
}

// Sorts a Next chain bottom-up without recursion: slot k holds a sorted run of 2^k nodes, and
// each new node is carried up the slots like a binary counter. Higher slots always hold nodes
// reported earlier than lower ones, so every merge passes the earlier run first. The 64 slots
// cover any count a 64-bit machine can hold.
EntryNode* SortChain(EntryNode* first) {
  std::array<EntryNode*, 64> slots{};
  std::size_t used = 0;
  while (first != nullptr) {
    EntryNode* carry = first;
    first = first->Next;
    carry->Next = nullptr;
    std::size_t k = 0;
    while (k < used && slots[k] != nullptr) {
      carry = MergeChains(slots[k], carry);
      slots[k] = nullptr;
      ++k;
    }
    slots[k] = carry;
    if (k == used) ++used;
  }
  EntryNode* sorted = nullptr;
  for (std::size_t k = 0; k < used; ++k) {
    if (slots[k] != nullptr) sorted = MergeChains(slots[k], sorted);
  }
  return sorted;
}

// Allocates one node from the entry arena holding the name of the search record, cut to 12.
EntryNode* NewNode(const dos::SearchRec& rec) {
  auto* node = new (dos::AllocateFromEntryArena(sizeof(EntryNode))) EntryNode;
  node->Name.Assign(std::string_view(rec.Name, strnlen(rec.Name, sizeof rec.Name)));
  return node;
}

}  // namespace

// Sorts the report-order chain, then sets every Prev link in one walk.
EntryNode* LinkInSortOrder(EntryNode* first) {
  EntryNode* head = SortChain(first);
  EntryNode* prev = nullptr;
  for (EntryNode* node = head; node != nullptr; node = node->Next) {
    node->Prev = prev;
    prev = node;
  }
  return head;
}

// Runs the directory search once over the whole mask, chaining a node per entry in report
// order, and sorts the chain at the end; with no match nothing is allocated and Head is kept.
EntryCount ReadEntries(const dos::ShortString<255>& Mask, std::uint8_t Attr, EntryNode*& Head) {
  char mask[256];
  std::memcpy(mask, Mask.bytes.data(), Mask.length);
  mask[Mask.length] = '\0';

  dos::SearchRec rec;
  if (dos::FindFirst(mask, Attr, rec) != dos::kDosOk) {
    dos::FindClose(rec);
    return 0;
  }
  EntryNode* first = NewNode(rec);
  EntryNode** tail = &first->Next;
  EntryCount count = 1;
  while (dos::FindNext(rec) == dos::kDosOk) {
    EntryNode* node = NewNode(rec);
    *tail = node;
    tail = &node->Next;
    ++count;
  }
  dos::FindClose(rec);
  Head = LinkInSortOrder(first);
  return count;
}

// Walks from Head and returns the first node whose name, cut to its first Len characters,
// equals Text exactly; Len of 0 or less compares the empty string.
EntryNode* FindPrefix(EntryNode* Head, std::int16_t Len, const dos::ShortString<12>& Text) {
  const std::string_view key = Text.View();
  for (EntryNode* node = Head; node != nullptr; node = node->Next) {
    std::string_view name = node->Name.View();
    if (Len <= 0) {
      name = name.substr(0, 0);
    } else if (static_cast<std::size_t>(Len) < name.size()) {
      name = name.substr(0, static_cast<std::size_t>(Len));
    }
    if (name == key) return node;
  }
  return nullptr;
}

}  // namespace dirpick
