// The additions other programs may switch on (dirpick.h: PickerExtensions), as the picker's
// parts read them. Private to the picker module.
#pragma once

#include "dirpick/dirpick.h"

namespace dirpick {

// The additions in force.
const PickerExtensions& Extensions();

// Notes the entry a pick ended on, for PickedEntry.
void SetPickedEntry(const EntryInfo& entry);

}  // namespace dirpick
