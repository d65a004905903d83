// The picker's options as its parts read them: the one set in force. Private to the picker
// module.
#pragma once

#include "dirpick/dirpick.h"

namespace dirpick {

// The options in force; changed only by InitDirpick and SetPickerOptions.
const PickerOptions& Options();

}  // namespace dirpick
