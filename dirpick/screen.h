// The picker's pop-up window: saving and restoring the caller's screen, the hardware cursor,
// the framed window with its title and the list area inside it. Private to the picker module.
#pragma once

#include <cstdint>

#include "dos/short_string.h"

namespace dirpick {

// True when the equipment word reports a colour adapter (bit 4 of the video mode field clear).
bool IsColorAdapter();

// Puts back the window corners, attribute and screen bytes that OpenPickerWindow saved; the cursor
// position and shape are left as they are.
void RestoreScreen();

// Hides the hardware cursor, or shows it in the adapter's standard shape.
void SetCursorVisible(bool Visible);

// Saves the screen, opens and clears the picker window, frames it and narrows the console
// window to the list area.
void OpenPickerWindow(const dos::ShortString<255>& Title);

}  // namespace dirpick
