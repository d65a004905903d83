// The name field of the save dialog and its question before replacing a file. The field is a
// DOS-style input line: characters are added at its end and Backspace takes them off again.
#include "command/save.h"

#include <algorithm>

#include "command/panels.h"
#include "console/console.h"
#include "dirpick/print_path.h"
#include "dos/code_page.h"

namespace command {
namespace {

constexpr std::uint8_t kKeyBackspace = 0x08;
constexpr std::uint8_t kKeyDelete = 0x7F;

// The field's label, at the left end of its row.
constexpr std::string_view kLabel = " Save as: ";

// The cursor at the end of the name while the field has the keys: a full block, which marks
// the field that takes the keys without colour too.
constexpr char kCursorGlyph = static_cast<char>(0xDB);

// The keys the field row names at its right end, for the field and for the list.
constexpr std::string_view kFieldHint = " Enter saves  Tab: list ";
constexpr std::string_view kListHint = " Enter opens  F2 saves  Tab: name ";

// Takes the last UTF-8 character off a name (a byte that is no part of one alone).
void DropLastCharacter(std::string& name) {
  if (name.empty()) return;
  std::size_t at = name.size() - 1;
  while (at > 0 && (static_cast<std::uint8_t>(name[at]) & 0xC0) == 0x80 && name.size() - at < 4)
    --at;
  name.erase(at);
}

}  // namespace

bool EditField(SaveField& field, std::uint8_t key) {
  if (key == kKeyBackspace || key == kKeyDelete) {
    DropLastCharacter(field.name);
    return true;
  }
  if (key < 0x20) return false;
  std::string added;
  dos::AppendGlyphUtf8(key, added);
  if (field.name.size() + added.size() <= kSaveNameCapacity) field.name += added;
  return true;
}

std::string RefusalOf(std::string_view name) {
  if (name.empty()) return "type a name to save under";
  if (name == "." || name == "..")
    return dirpick::QuoteHostName(name) + " names a folder, not a file";
  if (name.find('/') != name.npos) return "a name cannot hold a /: choose its folder in the list";
  return "";
}

// The field takes the cells between the label and the hint; a name longer than that shows its
// end, where the typing goes on.
void DrawField(const SaveField& field, const FieldLook& look) {
  const std::string_view hint = field.list_focus ? kListHint : kFieldHint;
  const auto width = static_cast<std::size_t>(console::ScreenColumns());
  const std::size_t used = kLabel.size() + hint.size() + 1;  // and a blank before the hint
  const std::size_t room = width > used ? width - used : 0;
  std::string shown = ToCodePage(field.name);
  if (!field.list_focus) shown += kCursorGlyph;
  if (shown.size() > room) shown.erase(0, shown.size() - room);
  shown.resize(room, ' ');
  DrawStatusLine(look.row, kLabel, look.normal_attr, hint, look.normal_attr);
  PutRow(static_cast<int>(kLabel.size()) + 1, look.row, shown,
         field.list_focus ? look.normal_attr : look.field_attr);
}

bool AskReplace(const SaveField& field, const FieldLook& look) {
  const std::string question =
      " " + ToCodePage(dirpick::QuoteHostName(field.name)) + " exists. Replace it? (y/N) ";
  DrawStatusLine(look.row, question, look.field_attr, "", look.normal_attr);
  std::uint8_t key = console::GetKey();
  if (key == 0) {
    static_cast<void>(console::GetKey());
  }
  DrawField(field, look);
  return key == 'y' || key == 'Y';
}

}  // namespace command
