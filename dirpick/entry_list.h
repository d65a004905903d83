// The sorted, doubly linked list of directory entries that one pick shows. Private to the
// picker module; its tests and the entry-list benchmark (bench/read_entries_bench.cpp) read it
// too, to build lists and to time ReadEntries alone.
#pragma once

#include <cstdint>

#include "dirpick/dirpick.h"
#include "dos/dos.h"
#include "dos/short_string.h"

namespace dirpick {

// What a node of the list is: a plain node, or one that carries more (NumberedNode).
enum class NodeVariant : std::uint8_t {
  kPlain,     // an EntryNode alone
  kNumbered,  // the EntryNode of a NumberedNode
  kLong,      // the EntryNode of a LongNode
};

// One matching directory entry; nodes live in the entry arena and are freed all at once.
struct EntryNode {
  dos::ShortString<12> Name;                  // the 8.3 name as the directory search reports it
  std::uint8_t Attr = 0;                      // its DOS attributes as the search reports them
  NodeVariant Variant = NodeVariant::kPlain;  // what the node is part of
  EntryNode* Next = nullptr;                  // next name in sort order, or none at the end
  EntryNode* Prev = nullptr;                  // previous name in sort order, or none at the start
};

// A node that also carries the entry's number in the listing the run time keeps, for the
// additions' KeepHostEntries, when the run time keeps the entry's host name (an entry whose
// host name is its DOS name in lower case gets a plain node); its Variant is kNumbered.
struct NumberedNode : EntryNode {
  std::uint32_t Entry = dos::kNoEntryNumber;  // dos::EntryNumberOf the search record
};

// A node of the long-name view (the additions' LongNames) for an entry whose host name is not
// its DOS name in lower case, or whose host name the run time keeps; its Variant is kLong. The
// host name's bytes follow the node in the same block of the entry arena (LongNameBytes).
struct LongNode : NumberedNode {
  std::uint8_t HostLength = 0;  // bytes of the host name, 1..255
  std::uint8_t Glyphs = 0;      // cells the host name takes drawn: one per character, 1..255
};

// The host name's bytes of a long node, HostLength of them.
inline const char* LongNameBytes(const LongNode* Node) {
  return reinterpret_cast<const char*>(Node + 1);
}

// Number of entries in a list; wide enough that no directory can overflow it.
using EntryCount = std::int64_t;

// Reads every entry matching Mask and Attr into a list sorted by name (equal names in the
// order the search reported them). Returns the count; Head receives the first node when the
// count is above 0 and is left untouched otherwise.
EntryCount ReadEntries(const dos::ShortString<255>& Mask, std::uint8_t Attr, EntryNode*& Head);

// What the additions (PickerExtensions) need of a node: its name, attributes and, for a
// numbered node, its place in the run time's kept listing.
EntryInfo InfoOf(const EntryNode* Node);

// The first in name order of the entries the additions' StartHere chose in the last
// ReadEntries; empty when none.
const dos::ShortString<12>& StartNameOfList();

// The most cells a name of the last ReadEntries takes drawn in the long-name view, its
// directory mark included (0 outside that view).
std::int16_t LongestNameOfList();

// The first node from Head on whose first Len characters of the name (cut to 12) equal Text
// exactly, or none.
EntryNode* FindPrefix(EntryNode* Head, std::int16_t Len, const dos::ShortString<12>& Text);

}  // namespace dirpick
