// DOS names on the host: host names converted to code page 437 and upper-cased as DOS does,
// the 8.3 check, alias bases and tails, and the 11-byte search templates of find first.
#include <algorithm>
#include <cstring>
#include <utility>

#include "dos/code_page.h"
#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace dos::internal {
namespace {

// DOS upper case of every byte: a-z, and for code page 437 the country table's mapping,
// which folds most accented small letters to the plain capital.
constexpr std::array<std::uint8_t, 256> MakeUpperTable() {
  std::array<std::uint8_t, 256> upper{};
  for (int i = 0; i < 256; ++i)
    upper[i] = static_cast<std::uint8_t>(i);
  for (int c = 'a'; c <= 'z'; ++c)
    upper[c] = static_cast<std::uint8_t>(c - 'a' + 'A');
  constexpr std::pair<std::uint8_t, std::uint8_t> kHigh[] = {
      {0x81, 0x9A}, {0x82, 'E'},  {0x83, 'A'}, {0x84, 0x8E}, {0x85, 'A'},
      {0x86, 0x8F}, {0x87, 0x80}, {0x88, 'E'}, {0x89, 'E'},  {0x8A, 'E'},
      {0x8B, 'I'},  {0x8C, 'I'},  {0x8D, 'I'}, {0x91, 0x92}, {0x93, 'O'},
      {0x94, 0x99}, {0x95, 'O'},  {0x96, 'U'}, {0x97, 'U'},  {0x98, 'Y'},
      {0xA0, 'A'},  {0xA1, 'I'},  {0xA2, 'O'}, {0xA3, 'U'},  {0xA4, 0xA5},
  };
  for (const auto& [small, capital] : kHigh)
    upper[small] = capital;
  return upper;
}
constexpr std::array<std::uint8_t, 256> kUpper = MakeUpperTable();

// Bytes allowed in an 8.3 name besides A-Z, 0-9 and 80h-FFh.
constexpr std::string_view kShortNamePunctuation = "!#$%&'()-@^_`{}~";

// Bytes a search mask may not hold (besides those below 20h).
constexpr std::string_view kRefusedInMask = "\"[]:|<>+=;,";

// Which bytes an 8.3 name may hold besides its dot: A-Z, 0-9, 80h-FFh and the punctuation.
constexpr std::array<bool, 256> MakeShortNameCharTable() {
  std::array<bool, 256> ok{};
  for (int c = 'A'; c <= 'Z'; ++c)
    ok[c] = true;
  for (int c = '0'; c <= '9'; ++c)
    ok[c] = true;
  for (int c = 0x80; c < 0x100; ++c)
    ok[c] = true;
  for (char c : kShortNamePunctuation)
    ok[static_cast<std::uint8_t>(c)] = true;
  return ok;
}
constexpr std::array<bool, 256> kShortNameChar = MakeShortNameCharTable();

// What a host byte is in a plain ASCII name: refused in 8.3 names, beyond ASCII (the name
// needs the full conversion), the dot, or else the upper-case byte it stands for.
constexpr std::uint8_t kAsciiRefused = 0;
constexpr std::uint8_t kAsciiBeyond = 1;
constexpr std::uint8_t kAsciiDot = 2;

// The code of every host byte, as above.
constexpr std::array<std::uint8_t, 256> MakeAsciiShortNameTable() {
  std::array<std::uint8_t, 256> code{};
  for (int c = 0; c < 0x80; ++c) {
    if (kShortNameChar[kUpper[c]]) code[c] = kUpper[c];
  }
  for (int c = 0x80; c < 0x100; ++c)
    code[c] = kAsciiBeyond;
  code['.'] = kAsciiDot;
  return code;
}
constexpr std::array<std::uint8_t, 256> kAsciiShortNameByte = MakeAsciiShortNameTable();

// The code of every host byte for names that convert to their 8.3 form by upper-casing
// alone: as above, but upper-case letters and bytes beyond ASCII are refused too.
constexpr std::array<std::uint8_t, 256> MakeLowerShortNameTable() {
  std::array<std::uint8_t, 256> code = kAsciiShortNameByte;
  for (int c = 'A'; c <= 'Z'; ++c)
    code[c] = kAsciiRefused;
  for (int c = 0x80; c < 0x100; ++c)
    code[c] = kAsciiRefused;
  return code;
}
constexpr std::array<std::uint8_t, 256> kLowerShortNameByte = MakeLowerShortNameTable();

// What an ASCII host byte becomes in an alias basis: 0 for a blank or a dot, which the basis
// drops or splits at, otherwise the byte the basis keeps (upper-cased, or '_' for a control
// byte or one 8.3 names do not allow).
constexpr std::array<std::uint8_t, 128> MakeAsciiBasisTable() {
  std::array<std::uint8_t, 128> code{};
  for (int c = 0; c < 0x80; ++c) {
    const std::uint8_t converted = c < 0x20 || c == 0x7F ? '_' : kUpper[c];
    code[c] = kShortNameChar[converted] ? converted : '_';
  }
  code[' '] = 0;
  code['.'] = 0;
  return code;
}
constexpr std::array<std::uint8_t, 128> kAsciiBasisByte = MakeAsciiBasisTable();

// The bytes of a word that hold '?', as all ones, the others as zeros.
std::uint64_t WildcardBytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  const std::uint64_t x = word ^ 0x3F3F3F3F3F3F3F3Fu;  // a '?' becomes a zero byte
  const std::uint64_t zero_high = ~(((x & kLow7) + kLow7) | x | kLow7);
  return (zero_high >> 7) * 0xFF;
}

// True when one of the bytes is beyond ASCII; a word at a time.
bool HasByteBeyondAscii(const std::uint8_t* text, std::size_t size) {
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    high |= word;
  }
  for (; i < size; ++i)
    high |= text[i];
  return (high & 0x8080808080808080u) != 0;
}

// Copies up to max bytes of src into dst, blank-padding the rest of the max.
void PadInto(char* dst, const char* src, std::size_t length, std::size_t max) {
  const std::size_t used = std::min(length, max);
  std::memcpy(dst, src, used);
  std::memset(dst + used, ' ', max - used);
}

// Fills the fixed form of an upper-case name whose dot stands at dot (length when it has
// none); false when the part before the dot is empty or over 8 bytes, the extension over 3, or
// the name ends in its dot.
inline bool FillShortForm(const char* chars, std::size_t length, std::size_t dot, Name11& form) {
  const std::size_t extension = dot == length ? 0 : length - dot - 1;
  if (dot == 0 || dot > 8 || extension > 3) return false;
  if (dot != length && extension == 0) return false;  // a trailing dot
  PadInto(form.data(), chars, dot, 8);
  PadInto(form.data() + 8, chars + dot + 1, extension, 3);
  return true;
}

}  // namespace

std::uint8_t DosUpper(std::uint8_t ch) {
  return kUpper[ch];
}

void ConvertHostName(std::string_view host_name, ConvertedName& out) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(host_name.data());
  const std::size_t size = host_name.size();
  std::size_t length = 0;
  bool lossy = false;
  for (std::size_t i = 0; i < size && length < out.bytes.size();) {
    std::uint8_t byte = text[i];
    if (byte < 0x80) {
      ++i;
    } else {
      char32_t code_point = 0;
      const std::size_t used = DecodeUtf8(text + i, size - i, code_point);
      i += used != 0 ? used : 1;  // a stray byte stands for one unknown character
      byte = used != 0 ? Cp437CharacterOf(code_point) : 0;
    }
    // Control bytes and characters the code page lacks have no place in a DOS name.
    if (byte < 0x20 || byte == 0x7F) {
      byte = '_';
      lossy = true;
    }
    out.bytes[length++] = kUpper[byte];
  }
  out.length = static_cast<std::uint8_t>(length);
  out.lossy = lossy;
}

bool IsValidShortName(const ConvertedName& name, Name11& form) {
  if (name.lossy || name.length == 0 || name.length > 12) return false;
  const std::uint8_t* bytes = name.bytes.data();
  std::size_t dot = name.length;
  for (std::size_t i = 0; i < name.length; ++i) {
    if (bytes[i] == '.') {
      if (dot != name.length) return false;  // a second dot
      dot = i;
    } else if (!kShortNameChar[bytes[i]]) {
      return false;
    }
  }
  return FillShortForm(reinterpret_cast<const char*>(bytes), name.length, dot, form);
}

bool ShortFormOf(std::string_view host_name, Name11& form) {
  const std::size_t length = host_name.size();
  if (length == 0 || length > 12) return false;
  // Plain ASCII converts byte for byte, so one table look-up per byte settles it, and each
  // byte goes straight to its place in the fixed form. A name that breaks a rule in its ASCII
  // bytes breaks it converted as well, as conversion never lengthens a name.
  Name11 built;
  built.fill(' ');
  std::size_t dot = length;  // where the dot is, or length for none
  std::size_t at = 0;        // the next place in built
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t code = kAsciiShortNameByte[static_cast<std::uint8_t>(host_name[i])];
    if (code <= kAsciiDot) {
      if (code == kAsciiRefused) return false;
      if (code == kAsciiBeyond) {
        ConvertedName converted;
        ConvertHostName(host_name, converted);
        return IsValidShortName(converted, form);
      }
      if (dot != length || i == 0) return false;  // a second dot, or no name before it
      dot = i;
      at = 8;
      continue;
    }
    if (at == (dot == length ? 8 : 11)) return false;  // over 8 name or 3 extension bytes
    built[at++] = static_cast<char>(code);
  }
  if (dot != length && at == 8) return false;  // a trailing dot
  form = built;
  return true;
}

bool IsLowerCaseShortName(std::string_view host_name) {
  const std::size_t length = host_name.size();
  if (length == 0 || length > 12) return false;
  std::size_t dot = length;  // where the dot is, or length for none
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t code = kLowerShortNameByte[static_cast<std::uint8_t>(host_name[i])];
    if (code == kAsciiRefused) return false;
    if (code == kAsciiDot) {
      if (dot != length || i == 0) return false;  // a second dot, or no name before it
      dot = i;
    }
  }
  if (dot == length) return length <= 8;
  const std::size_t extension = length - dot - 1;
  return dot <= 8 && extension >= 1 && extension <= 3;
}

void ClaimedFormOf(std::string_view host_name, Name11& form) {
  // The name is known valid: each ASCII byte only needs its upper case and its place.
  Name11 built;
  built.fill(' ');
  std::size_t at = 0;
  for (const char c : host_name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x80) {
      ShortFormOf(host_name, form);
      return;
    }
    if (byte == '.') {
      at = 8;
      continue;
    }
    built[at++] = static_cast<char>(kUpper[byte]);
  }
  form = built;
}

void MakeAliasBasis(const ConvertedName& name, AliasBasis& basis) {
  // Blanks go, so do leading dots; other bytes an 8.3 name cannot hold become '_'.
  std::array<char, 255> kept{};
  std::size_t length = 0;
  std::size_t last_dot = SIZE_MAX;
  for (std::size_t i = 0; i < name.length; ++i) {
    const std::uint8_t byte = name.bytes[i];
    if (byte == ' ') continue;
    if (byte == '.') {
      if (length == 0) continue;
      last_dot = length;
    }
    kept[length++] = byte == '.' || kShortNameChar[byte] ? static_cast<char>(byte) : '_';
  }
  basis = AliasBasis{};
  const std::size_t primary_end = last_dot == SIZE_MAX ? length : last_dot;
  // Dots inside the primary part are dropped; the extension follows the last dot.
  for (std::size_t i = 0; i < primary_end && basis.primary_length < 8; ++i) {
    if (kept[i] != '.') basis.primary[basis.primary_length++] = kept[i];
  }
  for (std::size_t i = primary_end + 1; i < length && basis.extension_length < 3; ++i) {
    basis.extension[basis.extension_length++] = kept[i];
  }
  if (basis.primary_length == 0) basis.primary[basis.primary_length++] = '_';
}

void AliasBasisOf(std::string_view host_name, AliasBasis& basis) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(host_name.data());
  const std::size_t size = host_name.size();
  // The extension follows the last dot, unless every byte before that dot is a blank or a dot:
  // such leading dots are dropped, and the name has no extension.
  if (HasByteBeyondAscii(text, size)) {
    ConvertedName converted;
    ConvertHostName(host_name, converted);
    MakeAliasBasis(converted, basis);
    return;
  }
  const void* dot = size == 0 ? nullptr : memrchr(text, '.', size);
  std::size_t last_dot = size;
  if (dot != nullptr) {
    last_dot = static_cast<std::size_t>(static_cast<const std::uint8_t*>(dot) - text);
    // If the last dot has no kept byte before it, no dot has.
    std::size_t kept = 0;
    while (kept < last_dot && (text[kept] == ' ' || text[kept] == '.'))
      ++kept;
    if (kept == last_dot) last_dot = size;
  }
  basis.primary_length = 0;
  basis.extension_length = 0;
  for (std::size_t i = 0; i < last_dot && basis.primary_length < 8; ++i) {
    const std::uint8_t code = kAsciiBasisByte[text[i]];
    if (code != 0) basis.primary[basis.primary_length++] = static_cast<char>(code);
  }
  for (std::size_t i = last_dot + 1; i < size && basis.extension_length < 3; ++i) {
    const std::uint8_t code = kAsciiBasisByte[text[i]];
    if (code != 0) basis.extension[basis.extension_length++] = static_cast<char>(code);
  }
  if (basis.primary_length == 0) basis.primary[basis.primary_length++] = '_';
}

Name11 MakeAlias(const AliasBasis& basis, std::uint32_t tail) {
  char digits[12];
  std::size_t digit_count = 0;
  do {
    digits[digit_count++] = static_cast<char>('0' + tail % 10);
    tail /= 10;
  } while (tail != 0);
  const std::size_t tail_length = digit_count + 1;  // '~' and the digits
  const std::size_t keep =
      std::min<std::size_t>(basis.primary_length, 8 - std::min<std::size_t>(tail_length, 8));
  Name11 alias;
  alias.fill(' ');
  std::memcpy(alias.data(), basis.primary.data(), keep);
  std::size_t at = keep;
  alias[at++] = '~';
  while (digit_count > 0 && at < 8)
    alias[at++] = digits[--digit_count];
  std::memcpy(alias.data() + 8, basis.extension.data(), basis.extension_length);
  return alias;
}

Name11 FixedFormOf(std::string_view dos_name) {
  Name11 form;
  if (dos_name == "." || dos_name == "..") {
    PadInto(form.data(), dos_name.data(), dos_name.size(), 11);
    return form;
  }
  const std::size_t dot = std::min(dos_name.find('.'), dos_name.size());
  PadInto(form.data(), dos_name.data(), dot, 8);
  const std::string_view extension = dot < dos_name.size() ? dos_name.substr(dot + 1) : "";
  PadInto(form.data() + 8, extension.data(), extension.size(), 3);
  return form;
}

void WriteDisplayForm(const Name11& name, char (&text)[13]) {
  std::size_t name_end = 8;
  while (name_end > 0 && name[name_end - 1] == ' ')
    --name_end;
  std::size_t extension_end = 11;
  while (extension_end > 8 && name[extension_end - 1] == ' ')
    --extension_end;
  std::memset(text, 0, sizeof text);
  std::memcpy(text, name.data(), name_end);
  if (extension_end > 8) {
    text[name_end] = '.';
    std::memcpy(text + name_end + 1, name.data() + 8, extension_end - 8);
  }
}

bool WriteClaimedDisplayForm(std::string_view host_name, char (&text)[13]) {
  // A valid 8.3 name of ASCII bytes shows as it stands, upper-cased.
  std::memset(text, 0, sizeof text);
  for (std::size_t i = 0; i < host_name.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(host_name[i]);
    if (byte >= 0x80) return false;
    text[i] = static_cast<char>(kUpper[byte]);
  }
  return true;
}

std::string DisplayFormOf(const Name11& name) {
  char text[13];
  WriteDisplayForm(name, text);
  return text;
}

bool HasWildcard(std::string_view part) {
  return part.find_first_of("*?") != part.npos;
}

std::uint8_t BuildSearchTemplate(std::string_view part, Name11& search_template) {
  search_template.fill(' ');
  // "." and ".." name the directory entries of the same names, byte for byte.
  if (part == "." || part == "..") {
    std::memcpy(search_template.data(), part.data(), part.size());
    return kDosOk;
  }
  if (!part.empty() && part.front() == '.') return kDosFileNotFound;
  if (!part.empty() && part.back() == '.') part.remove_suffix(1);  // "*." is "*"
  std::size_t at = 0;                                              // next byte of the template
  std::size_t limit = 8;                                           // end of the part being filled
  bool filled = false;  // a '*' has filled the rest of this part
  for (const char c : part) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || kRefusedInMask.find(c) != kRefusedInMask.npos) return kDosFileNotFound;
    if (c == '.') {
      if (limit == 11) return kDosFileNotFound;  // a second dot
      at = 8;
      limit = 11;
      filled = false;
      continue;
    }
    if (filled || at >= limit) continue;  // text after '*', or past 8 or 3 bytes, is ignored
    if (c == '*') {
      while (at < limit)
        search_template[at++] = '?';
      filled = true;
      continue;
    }
    search_template[at++] = static_cast<char>(kUpper[byte]);
  }
  return kDosOk;
}

bool MatchesTemplate(const Name11& search_template, const Name11& name) {
  // In words: the bytes that differ must all stand under a '?'. The second word is bytes 7 to
  // 10, byte 7 being checked with the first.
  std::uint64_t pattern, text;
  std::uint32_t pattern_end, text_end;
  std::memcpy(&pattern, search_template.data(), 8);
  std::memcpy(&text, name.data(), 8);
  std::memcpy(&pattern_end, search_template.data() + 7, 4);
  std::memcpy(&text_end, name.data() + 7, 4);
  const std::uint64_t differing = (pattern ^ text) & ~WildcardBytes(pattern);
  const std::uint64_t differing_end =
      (pattern_end ^ text_end) & ~WildcardBytes(pattern_end | 0xFFFFFFFF00000000u);
  return (differing | differing_end) == 0;
}

}  // namespace dos::internal

namespace dos {

std::uint8_t MakeNameTemplate(std::string_view part, NameTemplate& name_template) {
  if (part.find_first_of("\\/") != part.npos) return kDosFileNotFound;
  return internal::BuildSearchTemplate(part, name_template);
}

bool NameMatchesTemplate(const NameTemplate& name_template, std::string_view dos_name) {
  return internal::MatchesTemplate(name_template, internal::FixedFormOf(dos_name));
}

// The same conversion and rules as a name table's, with the name alone in its folder.
std::string LoneDosNameOf(std::string_view host_name) {
  if (host_name.empty()) return {};
  if (host_name == "." || host_name == "..") return std::string(host_name);
  internal::ConvertedName converted;
  internal::ConvertHostName(host_name, converted);
  internal::Name11 form;
  if (internal::IsValidShortName(converted, form)) return internal::DisplayFormOf(form);
  internal::AliasBasis basis;
  internal::MakeAliasBasis(converted, basis);
  return internal::DisplayFormOf(internal::MakeAlias(basis, 1));
}

}  // namespace dos
