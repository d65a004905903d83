// The picker's options as its parts read them: the one set in force. Private to the picker
// module.
#pragma once

#include "dirpick/dirpick.h"

namespace dirpick {

// The options in force; changed only by InitDirpick and SetPickerOptions, and for the window
// of one pick by UseWholeScreen.
const PickerOptions& Options();

// Until UseOptionsWindow, the window is the whole screen of the text mode in force less
// KeptRows rows at its bottom, with as many name columns as fit (see
// PickerExtensions::WholeScreen); called again, it follows a new size of the screen.
void UseWholeScreen(std::int16_t KeptRows);
void UseOptionsWindow();

}  // namespace dirpick
