// The output check: a walk over the stream that accepts the renderer's own sequences and
// well-formed UTF-8, and names the first byte that is neither.
#include "tests/support/renderer_output.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace renderer_output {

namespace {

// The bytes around a position, printable ASCII as itself and everything else as \xNN, so that
// a failure message shows what surrounded the fault.
std::string Excerpt(std::string_view out, std::size_t at) {
  const std::size_t start = at > 8 ? at - 8 : 0;
  std::string text = "\"";
  for (const char c : out.substr(start, 24)) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text + "\"";
}

}  // namespace

bool OnlyRendererControls(std::string_view out, std::string* why) {
  auto fail = [&](std::size_t at, const char* what) {
    *why = std::string(what) + " at byte " + std::to_string(at) + ": " + Excerpt(out, at);
    return false;
  };
  for (std::size_t i = 0; i < out.size();) {
    const auto byte = static_cast<std::uint8_t>(out[i]);
    if (byte == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') return fail(i, "escape that is no CSI");
      std::size_t j = i + 2;
      while (j < out.size() &&
             (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';' || out[j] == '?')) {
        ++j;
      }
      if (j >= out.size() || std::string_view("HmCDJhl").find(out[j]) == std::string_view::npos) {
        return fail(i, "unexpected CSI sequence");
      }
      i = j + 1;
    } else if (byte < 0x20 || byte == 0x7F) {
      if (byte != '\r' && byte != '\n' && byte != '\a') return fail(i, "control byte");
      ++i;
    } else if (byte < 0x80) {
      ++i;
    } else {
      // One UTF-8 character in its shortest form: a lead byte, the continuation bytes (the
      // second one narrowed where the lead alone would allow an overlong form, a surrogate
      // or a code point past U+10FFFF), and not a C1 control U+0080..U+009F.
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
      if (length == 0 || byte > 0xF4 || i + length > out.size()) return fail(i, "bad UTF-8");
      for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<std::uint8_t>(out[i + k]) & 0xC0) != 0x80) return fail(i, "bad UTF-8");
      }
      const auto second = static_cast<std::uint8_t>(out[i + 1]);
      if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second > 0x9F) ||
          (byte == 0xF0 && second < 0x90) || (byte == 0xF4 && second > 0x8F)) {
        return fail(i, "bad UTF-8");
      }
      if (byte == 0xC2 && second < 0xA0) return fail(i, "C1 control");
      i += length;
    }
  }
  return true;
}

}  // namespace renderer_output
