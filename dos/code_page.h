// Code page 437, the PC's character set: the glyph of every byte as a Unicode code point, its
// UTF-8 form, and the way back from a code point to its byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

// Byte 00h shows as a blank, 01h-1Fh and 7Fh as the PC's graphic glyphs, FFh as a no-break space.
inline constexpr std::array<char32_t, 256> kCp437ToUnicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28h
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38h
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48h
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58h
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68h
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78h
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

// Writes the UTF-8 form of the glyph of byte b, one to three bytes, into out; returns its length.
constexpr std::size_t EncodeGlyphUtf8(std::uint8_t b, char (&out)[3]) {
  const char32_t cp = kCp437ToUnicode[b];
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

// Appends the UTF-8 form of the glyph of byte b to out.
inline void AppendGlyphUtf8(std::uint8_t b, std::string& out) {
  char bytes[3];
  out.append(bytes, EncodeGlyphUtf8(b, bytes));
}

namespace code_page_detail {

// The glyphs of bytes 01h-1Fh and 7Fh-FFh as (code point, byte) pairs sorted by code point.
struct GlyphByte {
  char32_t code_point;
  std::uint8_t byte;
};
constexpr std::array<GlyphByte, 160> MakeGlyphIndex() {
  std::array<GlyphByte, 160> index{};
  std::size_t n = 0;
  for (int b = 0x01; b < 0x100; ++b) {
    if (b >= 0x20 && b < 0x7F) continue;
    index[n++] = {kCp437ToUnicode[b], static_cast<std::uint8_t>(b)};
  }
  std::sort(index.begin(), index.end(),
            [](const GlyphByte& a, const GlyphByte& b) { return a.code_point < b.code_point; });
  return index;
}
inline constexpr std::array<GlyphByte, 160> kGlyphIndex = MakeGlyphIndex();

}  // namespace code_page_detail

// The byte whose glyph is the code point: 01h-1Fh, 7Fh or 80h-FFh; -1 for a code point below
// 80h (ASCII stands for itself) or one the code page lacks.
constexpr int Cp437ByteOf(char32_t code_point) {
  if (code_point < 0x80) return -1;
  const auto& index = code_page_detail::kGlyphIndex;
  const auto* found = std::lower_bound(
      index.begin(), index.end(), code_point,
      [](const code_page_detail::GlyphByte& e, char32_t cp) { return e.code_point < cp; });
  return found != index.end() && found->code_point == code_point ? found->byte : -1;
}

// Decodes one well-formed UTF-8 sequence of two to four bytes at text[0..available); returns its
// length, or 0 when the bytes there are not one: a byte that starts no such sequence, a missing
// or wrong continuation byte, an overlong form, a surrogate or a code point past U+10FFFF.
constexpr std::size_t DecodeUtf8(const std::uint8_t* text, std::size_t available,
                                 char32_t& code_point) {
  if (available == 0) return 0;
  const std::uint8_t lead = text[0];
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available < length || text[1] < low || text[1] > high) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (text[i] & 0x3F);
  }
  return length;
}

// The code page's character byte 80h-FFh of a code point decoded from UTF-8, or 0 when the
// code page has no such character. ASCII stands for itself and is no business of this table;
// the glyphs of the control bytes 01h-1Fh and 7Fh do not count either, since they are pictures
// of control codes rather than characters: a file name never holds one and a typed or pasted
// one must not arrive as Enter, Esc or Backspace.
constexpr std::uint8_t Cp437CharacterOf(char32_t code_point) {
  const int byte = Cp437ByteOf(code_point);
  return byte >= 0x80 ? static_cast<std::uint8_t>(byte) : 0;
}

}  // namespace dos
