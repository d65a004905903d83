// Routines of the entry list that only tests reach directly.
#pragma once

#include <cstddef>

#include "dirpick/entry_list.h"

namespace dirpick {

// Turns nodes chained through Next in the order the search reported them into the sorted,
// doubly linked list and returns its first node (none for an empty chain). Equal names keep
// their report order. Prev links on entry are ignored.
EntryNode* LinkInSortOrder(EntryNode* first);

// Sorts count nodes that lie back to back in memory by name, moving their contents, links them
// both ways in array order and returns the first (none for no node). Links on entry are
// ignored.
EntryNode* SortNodeArray(EntryNode* nodes, std::size_t count);

}  // namespace dirpick
