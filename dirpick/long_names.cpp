// The long-name view: host names drawn in code page 437, their order and their type-ahead.
#include "dirpick/long_names.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "dirpick/extensions.h"
#include "dos/code_page.h"

namespace dirpick {
namespace {

// The bytes of an entry's host name as a node holds them: a long node its own, a plain node its
// DOS name, whose lower case the host name is.
struct HostBytes {
  const char* data = nullptr;  // the bytes
  std::size_t size = 0;        // how many, 0..255
  bool dos = false;            // they are the DOS name: the host name is their lower case
};

// Where the host name of a node is.
HostBytes HostBytesOf(const EntryNode& node) {
  if (node.Variant == NodeVariant::kLong) {
    const auto* long_node = static_cast<const LongNode*>(&node);
    return {LongNameBytes(long_node), long_node->HostLength, false};
  }
  return {node.Name.bytes.data(), node.Name.length, true};
}

// The ASCII capital of a byte; every other byte stays as it is.
constexpr std::uint8_t AsciiUpper(std::uint8_t ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}

// AsciiUpper of every byte, for the comparisons of a sort.
constexpr std::array<std::uint8_t, 256> kUpperOf = [] {
  std::array<std::uint8_t, 256> table{};
  for (int ch = 0; ch < 256; ++ch)
    table[static_cast<std::size_t>(ch)] = AsciiUpper(static_cast<std::uint8_t>(ch));
  return table;
}();

// The ASCII small letter of a byte; every other byte stays as it is.
std::uint8_t AsciiLower(std::uint8_t ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<std::uint8_t>(ch - 'A' + 'a') : ch;
}

// Byte i of a host name with its ASCII letters in capitals: a DOS name's bytes already are.
std::uint8_t FoldedAt(const HostBytes& name, std::size_t i) {
  const auto ch = static_cast<std::uint8_t>(name.data[i]);
  return name.dos ? ch : kUpperOf[ch];
}

// Byte i of a host name as it is.
std::uint8_t RawAt(const HostBytes& name, std::size_t i) {
  const auto ch = static_cast<std::uint8_t>(name.data[i]);
  return name.dos ? AsciiLower(ch) : ch;
}

// The order of two host names: folded first, then as they are; below, at or above 0. Bytes
// that are equal as they are are equal folded too, so one walk finds the first byte that differs
// as it is, which breaks a tie, and the folded comparison goes on from there.
int CompareHostBytes(const HostBytes& a, const HostBytes& b) {
  const std::size_t common = std::min(a.size, b.size);
  std::size_t first_raw = 0;
  if (!a.dos && !b.dos) {
    first_raw =
        static_cast<std::size_t>(std::mismatch(a.data, a.data + common, b.data).first - a.data);
  } else {
    while (first_raw < common && RawAt(a, first_raw) == RawAt(b, first_raw))
      ++first_raw;
  }
  for (std::size_t i = first_raw; i < common; ++i) {
    const int diff = FoldedAt(a, i) - FoldedAt(b, i);
    if (diff != 0) return diff;
  }
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  return first_raw < common ? RawAt(a, first_raw) - RawAt(b, first_raw) : 0;
}

// The glyph of the character at text[0..available) and its length in bytes: ASCII that prints
// stands for itself; a UTF-8 character code page 437 has takes its byte, except the two whose
// bytes the console takes for a line break and a carriage return; everything else, and a byte
// that starts no character, is the missing glyph.
std::uint8_t GlyphAt(const std::uint8_t* text, std::size_t available, std::size_t& length) {
  const std::uint8_t lead = text[0];
  length = 1;
  if (lead < 0x80) return lead >= 0x20 && lead < 0x7F ? lead : kMissingGlyph;
  char32_t code_point = 0;
  const std::size_t decoded = dos::DecodeUtf8(text, available, code_point);
  if (decoded == 0) return kMissingGlyph;
  length = decoded;
  const int byte = dos::Cp437ByteOf(code_point);
  if (byte < 0 || byte == '\n' || byte == '\r') return kMissingGlyph;
  return static_cast<std::uint8_t>(byte);
}

}  // namespace

bool LongView() {
  return Extensions().LongNames;
}

// Printable ASCII, most names' whole, is one cell a byte and is counted without decoding.
int GlyphCountOf(std::string_view host_name) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(host_name.data());
  std::size_t start = 0;
  while (start < host_name.size() && text[start] >= 0x20 && text[start] < 0x7F)
    ++start;
  int count = static_cast<int>(start);
  for (std::size_t at = start, length = 0; at < host_name.size(); at += length) {
    GlyphAt(text + at, host_name.size() - at, length);
    ++count;
  }
  return count;
}

int GlyphsOf(std::string_view host_name, std::uint8_t* out) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(host_name.data());
  int count = 0;
  for (std::size_t at = 0, length = 0; at < host_name.size() && count < 255; at += length)
    out[count++] = GlyphAt(text + at, host_name.size() - at, length);
  return count;
}

// "." and ".." stay as they are, as in the 8.3 view.
bool GetsDirectoryMark(const EntryNode& node) {
  return Extensions().MarkDirectories && (node.Attr & dos::kAttrDirectory) != 0 &&
         node.Name != std::string_view(".") && node.Name != std::string_view("..");
}

// A plain node's host name is its DOS name in lower case, one cell per byte.
int LongCellsOf(const EntryNode& node) {
  const int mark = GetsDirectoryMark(node) ? 1 : 0;
  if (node.Variant == NodeVariant::kLong) return static_cast<const LongNode&>(node).Glyphs + mark;
  return node.Name.length + mark;
}

// Two plain nodes compare as their DOS names do, byte by byte: their host names are those names
// in lower case, whose ASCII capitals the folded comparison sees, and no two entries of a
// listing share a DOS name, so that no tie is left for their raw bytes to break. A folder of
// such names, the most common, is checked for its order at the cost of a memcmp per name.
bool LongLess(const EntryNode& a, const EntryNode& b) {
  if (a.Variant != NodeVariant::kLong && b.Variant != NodeVariant::kLong) {
    return a.Name.View() < b.Name.View();
  }
  return CompareHostBytes(HostBytesOf(a), HostBytesOf(b)) < 0;
}

int CompareLongName(const EntryNode& node, std::string_view text) {
  return CompareHostBytes(HostBytesOf(node), {text.data(), text.size(), false});
}

int CompareLongNames(std::string_view A, std::string_view B) {
  return CompareHostBytes({A.data(), A.size(), false}, {B.data(), B.size(), false});
}

EntryNode* FindLongPrefix(EntryNode* Head, std::string_view Text) {
  for (EntryNode* node = Head; node != nullptr; node = node->Next) {
    const HostBytes name = HostBytesOf(*node);
    if (name.size < Text.size()) continue;
    std::size_t i = 0;
    while (i < Text.size() && FoldedAt(name, i) == static_cast<std::uint8_t>(Text[i]))
      ++i;
    if (i == Text.size()) return node;
  }
  return nullptr;
}

// The glyphs go to the console in one write; a plain node's are its DOS name in lower case.
void WriteLongName(const EntryNode& node, int Room) {
  std::array<std::uint8_t, 257> cells;
  int count = 0;
  if (node.Variant == NodeVariant::kLong) {
    const auto& long_node = static_cast<const LongNode&>(node);
    count = GlyphsOf({LongNameBytes(&long_node), long_node.HostLength}, cells.data());
  } else {
    for (; count < node.Name.length; ++count)
      cells[count] = AsciiLower(static_cast<std::uint8_t>(node.Name.bytes[count]));
  }
  const bool mark = GetsDirectoryMark(node);
  const int room = std::max(Room, 2);
  if (count + (mark ? 1 : 0) > room) {
    count = room - 1 - (mark ? 1 : 0);
    cells[count++] = kCutGlyph;
  }
  if (mark) cells[count++] = kLongDirectoryMark;
  console::WriteText(
      {reinterpret_cast<const char*>(cells.data()), static_cast<std::size_t>(count)});
}

// The bar's two cells and a blank go with every name; the 8.3 view's columns give the width.
LongColumns LongColumnsOf(const PickerOptions& options, int longest_cells) {
  const int usable = options.Columns * ColumnWidth;
  const int step = std::clamp(longest_cells + 3, 4, std::max(usable, 4));
  return {static_cast<std::int16_t>(step), static_cast<std::int16_t>(std::max(usable / step, 1))};
}

// The echo of n characters takes n + 6 cells from the window's third, fill included, and the
// bottom-right corner stays.
std::int16_t LongSearchCapacity(const PickerOptions& options) {
  return static_cast<std::int16_t>(std::clamp(WindowWidth(options.Columns) - 9, 12, 255));
}

}  // namespace dirpick
