// The save dialog of dirpick (--save): the name field, an input line in a row of its own under
// the picker's window, and the question asked before a pick replaces a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace command {

// The longest name the field holds, in bytes: the longest file name Linux file systems take.
inline constexpr std::size_t kSaveNameCapacity = 255;

// The name field and where the keys go.
struct SaveField {
  std::string name;         // the host name to save under, UTF-8, at most kSaveNameCapacity bytes
  bool list_focus = false;  // Tab gave the keys to the list: type-ahead, Enter opens a folder
};

// Where the field is drawn and in which colours.
struct FieldLook {
  int row = 1;                   // screen row, 1-based; the field takes the whole row
  std::uint8_t normal_attr = 0;  // the row, and the name while the list has the keys
  std::uint8_t field_attr = 0;   // the name and its cursor while the field has the keys
};

// Edits the field with a typed key, a code page 437 character: a printable one is appended as
// UTF-8 (while it fits), Backspace takes the last character off. False for any other key.
bool EditField(SaveField& field, std::uint8_t key);

// Why the name cannot be saved under, for the status line; empty when it can.
std::string RefusalOf(std::string_view name);

// Draws the field's row: its label, the name (its end, when the row is too short for all of
// it), the cursor while the field has the keys, and the keys that matter at its right end.
void DrawField(const SaveField& field, const FieldLook& look);

// Asks on the field's row whether the existing file of that name is to be replaced and reads
// one key: true for y or Y only (any other key, a new size of the screen too, is a no). The
// row then shows the field again.
bool AskReplace(const SaveField& field, const FieldLook& look);

}  // namespace command
