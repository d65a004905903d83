// The picker's pop-up window: saving and restoring the caller's screen, the hardware cursor,
// the framed window with its title and the list area inside it. Private to the picker module.
#pragma once

#include <array>
#include <cstdint>

#include "dos/short_string.h"

namespace dirpick {

// The eight characters of one frame style, in code page 437.
struct FrameSet {
  std::uint8_t top_left = 0;
  std::uint8_t top_right = 0;
  std::uint8_t bottom_right = 0;
  std::uint8_t bottom_left = 0;
  std::uint8_t horizontal = 0;
  std::uint8_t vertical = 0;
  std::uint8_t title_left = 0;   // stands before the title in the top border
  std::uint8_t title_right = 0;  // stands after it
};

// One row per drawn style, FrameDouble .. FrameAscii; FrameNone draws no frame and has no row.
inline constexpr std::array<FrameSet, 3> FrameChars = {{
    {0xC9, 0xBB, 0xBC, 0xC8, 0xCD, 0xBA, 0xB5, 0xC6},  // FrameDouble
    {0xDA, 0xBF, 0xD9, 0xC0, 0xC4, 0xB3, 0xB4, 0xC3},  // FrameSingle
    {0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x7C, 0x7C, 0x7C},  // FrameAscii
}};

// True when the equipment word reports a colour adapter (bit 4 of the video mode field clear).
bool IsColorAdapter();

// Saves the console window corners, the current attribute and the 4000 screen bytes.
void SaveScreen();
// Puts back what SaveScreen saved; the cursor position and shape are left as they are.
void RestoreScreen();

// Hides the hardware cursor, or shows it in the adapter's standard shape.
void SetCursorVisible(bool Visible);

// Writes Count copies of Ch in Attr from the console cursor on, without moving the cursor.
void PutCharAttr(std::uint8_t Ch, std::uint8_t Attr, std::int16_t Count);

// Draws the frame of the current option style around the active window, with Title in the
// top border when it fits.
void DrawFrame(const dos::ShortString<255>& Title);

// Saves the screen, opens and clears the picker window, frames it and narrows the console
// window to the list area.
void OpenPickerWindow(const dos::ShortString<255>& Title);

}  // namespace dirpick
