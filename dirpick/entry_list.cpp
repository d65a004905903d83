// The entry list of one pick: every matching directory entry in a node of the entry arena,
// linked both ways in name order.
//
// The nodes are allocated in the order the directory search reports the names and sorted once
// at the end, which gives the same list an insertion sort would (ascending unsigned byte
// order, the shorter name first on a common prefix, equal names in report order) at n log n
// cost; the host's directories are not limited by a 640 KB heap. When the arena has handed out
// the nodes back to back, as it does, they are sorted in place as an array, which keeps the
// memory accesses sequential; otherwise the report-order chain is merge sorted.
//
// The long-name view sorts by host name instead (long_names.h: LongLess). Its entries whose host
// name is the DOS name in lower case keep plain nodes, whose order by DOS name is the same, so
// that a folder of such names costs that view nothing more; the others get long nodes, which
// hold their host names and are merge sorted as a chain.
#include "dirpick/entry_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

#include "dirpick/entry_list_internal.h"
#include "dirpick/extensions.h"
#include "dirpick/long_names.h"
#include "dos/dos.h"

namespace dirpick {
namespace {

// The attribute and variant bytes live in the padding after the name: a node is as large as
// without them.
static_assert(sizeof(EntryNode) == 32 || sizeof(void*) != 8, "an entry node takes 32 bytes");

// What the last ReadEntries noted for the additions.
struct ListState {
  bool keep_host_entries = false;           // KeepHostEntries: nodes may be NumberedNodes
  std::uint32_t listing = dos::kNoListing;  // the run time's listing their numbers belong to
  dos::ShortString<12> start;               // the name StartHere chose; empty when none
  const EntryNode* start_node = nullptr;    // its node, while the long-name view reads the list
  bool long_names = false;                  // LongNames: nodes may be LongNodes
  std::int16_t longest_cells = 0;           // LongestNameOfList, 0..256
};

ListState list_state;

// The sort key of a name: its first 8 bytes as one big-endian number, then its last 4 bytes
// and its length as another, bytes past the length zero. Comparing keys gives the names' order,
// since a zero pad byte never exceeds the byte it stands against and the length breaks the
// remaining ties.
struct SortKey {
  std::uint64_t high;
  std::uint64_t low;
};

// Builds the sort key of a name whose bytes past its length are zero.
SortKey KeyOf(const dos::ShortString<12>& name) {
  std::uint64_t high;
  std::uint32_t low;
  std::memcpy(&high, name.bytes.data(), sizeof high);
  std::memcpy(&low, name.bytes.data() + sizeof high, sizeof low);
  if constexpr (std::endian::native == std::endian::little) {
    high = __builtin_bswap64(high);
    low = __builtin_bswap32(low);
  }
  return {high, (std::uint64_t{low} << 8) | name.length};
}

// True when key a sorts before key b.
bool KeyLess(const SortKey& a, const SortKey& b) {
  return a.high < b.high || (a.high == b.high && a.low < b.low);
}

// True when the name of node a sorts before that of node b.
bool NodeLess(const EntryNode& a, const EntryNode& b) {
  return KeyLess(KeyOf(a.Name), KeyOf(b.Name));
}

// Clears the bytes past the length of a name so that its key depends on the name alone.
void ClearPadding(dos::ShortString<12>& name) {
  std::fill(name.bytes.begin() + name.length, name.bytes.end(), '\0');
}

// Merges two Next chains sorted by less into one; on equal names the node of the earlier chain
// comes first, which keeps the sort stable.
template <typename Less>
EntryNode* MergeChains(EntryNode* earlier, EntryNode* later, Less less) {
  EntryNode* head = nullptr;
  EntryNode** tail = &head;
  while (earlier != nullptr && later != nullptr) {
    if (less(*later, *earlier)) {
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
template <typename Less>
EntryNode* SortChain(EntryNode* first, Less less) {
  std::array<EntryNode*, 64> slots{};
  std::size_t used = 0;
  while (first != nullptr) {
    EntryNode* carry = first;
    first = first->Next;
    carry->Next = nullptr;
    std::size_t k = 0;
    while (k < used && slots[k] != nullptr) {
      carry = MergeChains(slots[k], carry, less);
      slots[k] = nullptr;
      ++k;
    }
    slots[k] = carry;
    if (k == used) ++used;
  }
  EntryNode* sorted = nullptr;
  for (std::size_t k = 0; k < used; ++k) {
    if (slots[k] != nullptr) sorted = MergeChains(slots[k], sorted, less);
  }
  return sorted;
}

// True when a host name is the DOS name in lower case, which a plain node then stands for in
// the long-name view.
bool IsLowerDosName(std::string_view host_name, std::string_view dos_name) {
  if (host_name.size() != dos_name.size()) return false;
  for (std::size_t i = 0; i < host_name.size(); ++i) {
    char ch = dos_name[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (host_name[i] != ch) return false;
  }
  return true;
}

// Allocates a long node for the entry of the search record, with its host name behind it, in
// one block.
LongNode* NewLongNode(const dos::SearchRec& rec, std::string_view host_name) {
  const std::size_t length = std::min<std::size_t>(host_name.size(), 255);
  auto* node = new (dos::AllocateFromEntryArena(sizeof(LongNode) + length)) LongNode;
  node->Variant = NodeVariant::kLong;
  if (list_state.keep_host_entries) node->Entry = dos::EntryNumberOf(rec);
  node->HostLength = static_cast<std::uint8_t>(length);
  std::memcpy(reinterpret_cast<char*>(node + 1), host_name.data(), length);
  node->Glyphs = static_cast<std::uint8_t>(GlyphCountOf(host_name.substr(0, length)));
  return node;
}

// Allocates one node from the entry arena holding the name of the search record, cut to 12,
// and its attributes; a numbered node also its entry number. In the long-name view an entry
// whose host name is not its DOS name in lower case gets a long node, which holds that name.
EntryNode* NewNode(const dos::SearchRec& rec) {
  EntryNode* node = nullptr;
  const std::string_view dos_name(rec.Name, strnlen(rec.Name, sizeof rec.Name));
  const bool keeps = list_state.keep_host_entries && dos::KeepsHostNameOf(rec);
  // While the listing is kept, the search has already told which host names are the DOS name
  // in lower case (those it does not keep), so that only the others are looked at.
  std::string_view host_name;
  if (list_state.long_names && (keeps || !list_state.keep_host_entries)) {
    host_name = dos::FoundHostName(rec);
  }
  if (!host_name.empty() && (keeps || !IsLowerDosName(host_name, dos_name))) {
    node = NewLongNode(rec, host_name);
  } else if (keeps) {
    // A host name the run time does not keep is the DOS name in lower case: no number needed.
    auto* numbered = new (dos::AllocateFromEntryArena(sizeof(NumberedNode))) NumberedNode;
    numbered->Variant = NodeVariant::kNumbered;
    numbered->Entry = dos::EntryNumberOf(rec);
    node = numbered;
  } else {
    node = new (dos::AllocateFromEntryArena(sizeof(EntryNode))) EntryNode;
  }
  node->Name.Assign(dos_name);
  node->Attr = rec.Attr;
  if (list_state.long_names) {
    list_state.longest_cells =
        std::max(list_state.longest_cells, static_cast<std::int16_t>(LongCellsOf(*node)));
  }
  return node;
}

// True when the additions admit the entry of the search record; notes the entry StartHere
// chooses that comes first in name order. In the long-name view that order needs the node, so
// chosen tells the caller to note it with NoteLongStart once the node is made.
bool AdmitEntry(const dos::SearchRec& rec, bool& chosen) {
  const PickerExtensions& extensions = Extensions();
  chosen = false;
  if (extensions.Admit != nullptr && !extensions.Admit(extensions.Context, rec)) return false;
  if (extensions.StartHere != nullptr && extensions.StartHere(extensions.Context, rec)) {
    chosen = list_state.long_names;
    if (chosen) return true;
    // The bar starts on the first in name order of the entries StartHere chooses.
    const std::string_view name(rec.Name, strnlen(rec.Name, sizeof rec.Name));
    if (list_state.start.Empty() || dos::CompareShort(name, list_state.start.View()) < 0) {
      list_state.start.Assign(name);
    }
  }
  return true;
}

// Notes a node StartHere chose in the long-name view when it comes first in that view's order;
// its DOS name, which no other entry of the listing shows, finds it again once sorted.
void NoteLongStart(const EntryNode* node) {
  if (list_state.start_node == nullptr || LongLess(*node, *list_state.start_node)) {
    list_state.start_node = node;
    list_state.start = node->Name;
  }
}

// True when a Next chain is already in the order of less (equal names count as in order).
template <typename Less>
bool ChainInOrder(const EntryNode* first, Less less) {
  for (const EntryNode* node = first; node != nullptr && node->Next != nullptr; node = node->Next) {
    if (less(*node->Next, *node)) return false;
  }
  return true;
}

// True when a node's name sorts at or after "..", in the order of the list's view.
bool AtOrAfterDots(const EntryNode& node) {
  if (list_state.long_names) return CompareLongName(node, "..") >= 0;
  return dos::CompareShort(node.Name.View(), "..") >= 0;
}

// Moves the nodes of "." and ".." to the head of a sorted list, "." first, the rest keeping
// their order (the additions' DotsFirst). Only names that sort before ".." can stand before
// the two, so the walk ends at the first name that sorts after it.
EntryNode* PutDotsFirst(EntryNode* head) {
  EntryNode* dots[2] = {};  // ".", ".."
  for (EntryNode* node = head; node != nullptr; node = node->Next) {
    const std::string_view name = node->Name.View();
    if (name == ".") dots[0] = node;
    if (name == "..") dots[1] = node;
    if (AtOrAfterDots(*node)) break;
  }
  for (EntryNode* node : {dots[1], dots[0]}) {
    if (node == nullptr || node == head) continue;
    node->Prev->Next = node->Next;
    if (node->Next != nullptr) node->Next->Prev = node->Prev;
    node->Prev = nullptr;
    node->Next = head;
    head->Prev = node;
    head = node;
  }
  return head;
}

// Links the array in its order.
void LinkArray(EntryNode* nodes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    nodes[i].Prev = i > 0 ? &nodes[i - 1] : nullptr;
    nodes[i].Next = i + 1 < count ? &nodes[i + 1] : nullptr;
  }
}

}  // namespace

// Clears the names' padding, sorts the report-order chain (by host name in the long-name view),
// then sets every Prev link in one walk.
EntryNode* LinkInSortOrder(EntryNode* first) {
  for (EntryNode* node = first; node != nullptr; node = node->Next)
    ClearPadding(node->Name);
  // The search reports names in host byte order, which is often the order wanted already.
  EntryNode* head = nullptr;
  if (list_state.long_names) {
    head = ChainInOrder(first, LongLess) ? first : SortChain(first, LongLess);
  } else {
    head = ChainInOrder(first, NodeLess) ? first : SortChain(first, NodeLess);
  }
  EntryNode* prev = nullptr;
  for (EntryNode* node = head; node != nullptr; node = node->Next) {
    node->Prev = prev;
    prev = node;
  }
  return head;
}

// Sorts the names of the array in place and links the array in order. Nodes with equal names
// are indistinguishable once linked, so the sort need not be stable to give the same list. The
// search reports names in the byte order of the host names, which for a directory of names in
// one case is already the order wanted: such an array is only checked, in the walk that clears
// the padding, not sorted.
EntryNode* SortNodeArray(EntryNode* nodes, std::size_t count) {
  if (count == 0) return nullptr;
  bool in_order = true;
  for (std::size_t i = 0; i < count; ++i) {
    ClearPadding(nodes[i].Name);
    if (i > 0 && in_order && NodeLess(nodes[i], nodes[i - 1])) in_order = false;
  }
  if (!in_order) std::sort(nodes, nodes + count, NodeLess);
  LinkArray(nodes, count);
  return nodes;
}

// Runs the directory search once over the whole mask, allocating a node per entry in report
// order, and sorts them at the end; with no match nothing is allocated and Head is kept.
EntryCount ReadEntries(const dos::ShortString<255>& Mask, std::uint8_t Attr, EntryNode*& Head) {
  char mask[256];
  std::memcpy(mask, Mask.bytes.data(), Mask.length);
  mask[Mask.length] = '\0';

  const PickerExtensions& extensions = Extensions();
  list_state = ListState{};
  list_state.keep_host_entries = extensions.KeepHostEntries;
  list_state.long_names = extensions.LongNames;
  dos::SetKeepLastListing(extensions.KeepHostEntries);
  dos::SearchRec rec;
  std::uint8_t status = dos::FindFirst(mask, Attr, rec);
  bool chosen = false;
  while (status == dos::kDosOk && !AdmitEntry(rec, chosen))
    status = dos::FindNext(rec);
  if (status != dos::kDosOk) {
    dos::FindClose(rec);
    return 0;
  }
  // Every entry of the list comes from this one search, so its listing is noted once.
  if (list_state.keep_host_entries) list_state.listing = dos::ListingOf(rec);
  EntryNode* first = NewNode(rec);
  if (chosen) NoteLongStart(first);
  EntryNode* last = first;
  EntryCount count = 1;
  // Only plain nodes can lie back to back as an array of nodes: a numbered one is larger, and
  // the array sort moves nodes' contents, which a numbered one's number would not follow.
  bool back_to_back = first->Variant == NodeVariant::kPlain;
  while (dos::FindNext(rec) == dos::kDosOk) {
    if (!AdmitEntry(rec, chosen)) continue;
    EntryNode* node = NewNode(rec);
    if (chosen) NoteLongStart(node);
    back_to_back = back_to_back && node == last + 1 && node->Variant == NodeVariant::kPlain;
    last->Next = node;
    last = node;
    ++count;
  }
  dos::FindClose(rec);
  Head =
      back_to_back ? SortNodeArray(first, static_cast<std::size_t>(count)) : LinkInSortOrder(first);
  if (extensions.DotsFirst) Head = PutDotsFirst(Head);
  list_state.start_node = nullptr;  // the array sort may have moved nodes' contents
  return count;
}

EntryInfo InfoOf(const EntryNode* Node) {
  EntryInfo info;
  info.Name = Node->Name;
  info.Attr = Node->Attr;
  if (list_state.keep_host_entries) info.Listing = list_state.listing;
  if (Node->Variant != NodeVariant::kPlain) {
    info.Entry = static_cast<const NumberedNode*>(Node)->Entry;
  }
  return info;
}

// An entry without a number in the listing has the host name the run time did not need to
// keep: its DOS name in lower case.
bool HostNameOf(const EntryInfo& Entry, std::string& Directory, std::string& HostName) {
  if (Entry.Listing == dos::kNoListing) return false;
  if (Entry.Entry != dos::kNoEntryNumber) {
    return dos::KeptListingEntry(Entry.Listing, Entry.Entry, Directory, HostName);
  }
  if (!dos::KeptListingDirectory(Entry.Listing, Directory)) return false;
  HostName = Entry.Name.Str();
  for (char& c : HostName)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return true;
}

std::int16_t LongestNameOfList() {
  return list_state.longest_cells;
}

const dos::ShortString<12>& StartNameOfList() {
  return list_state.start;
}

// Walks from Head and returns the first node whose name, cut to its first Len characters,
// equals Text exactly; Len of 0 or less compares the empty string.
EntryNode* FindPrefix(EntryNode* Head, std::int16_t Len, const dos::ShortString<12>& Text) {
  const std::string_view key = Text.View();
  const std::size_t cut = Len <= 0 ? 0 : static_cast<std::size_t>(Len);
  for (EntryNode* node = Head; node != nullptr; node = node->Next) {
    if (node->Name.View().substr(0, cut) == key) return node;
  }
  return nullptr;
}

}  // namespace dirpick
