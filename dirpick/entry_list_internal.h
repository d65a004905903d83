// Routines of the entry list that only tests reach directly.
#pragma once

#include "dirpick/entry_list.h"

namespace dirpick {

// Turns nodes chained through Next in the order the search reported them into the sorted,
// doubly linked list and returns its first node (none for an empty chain). Equal names keep
// their report order. Prev links on entry are ignored.
EntryNode* LinkInSortOrder(EntryNode* first);

}  // namespace dirpick
