// The output check: a walk over the stream that accepts the renderer's own sequences and
// well-formed UTF-8, and names the first byte that is neither.
#include "tests/support/renderer_output.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace test_support {

std::string Quoted(std::string_view bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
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

namespace {

// The bytes around a position, so that a failure message shows what surrounded the fault.
std::string Excerpt(std::string_view out, std::size_t at) {
  return Quoted(out.substr(at > 8 ? at - 8 : 0, 24));
}

}  // namespace

bool OnlyRendererControls(std::string_view out, std::string* why,
                          const std::vector<std::string_view>& verbatim) {
  auto fail = [&](std::size_t at, const char* what) {
    *why = std::string(what) + " at byte " + std::to_string(at) + ": " + Excerpt(out, at);
    return false;
  };
  for (std::size_t i = 0; i < out.size();) {
    const auto byte = static_cast<std::uint8_t>(out[i]);
    const auto given = std::find_if(verbatim.begin(), verbatim.end(), [&](std::string_view s) {
      return !s.empty() && out.substr(i, s.size()) == s;
    });
    if (given != verbatim.end()) {
      i += given->size();
    } else if (byte == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') return fail(i, "escape that is no CSI");
      std::size_t j = i + 2;
      while (j < out.size() &&
             (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';' || out[j] == '?')) {
        ++j;
      }
      if (j >= out.size() || std::string_view("HmCDJKXhl").find(out[j]) == std::string_view::npos) {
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

std::string EraseModel::Rewrite(std::string_view out) {
  const std::string_view narrowed =
      erased_ == ErasedCells::kCurrentColours ? "\x1b[22;24;25;27m" : "\x1b[0m";
  std::string shown;
  for (std::size_t i = 0; i < out.size();) {
    if (out[i] != '\x1b' || i + 1 >= out.size() || out[i + 1] != '[') {
      shown += out[i++];
      continue;
    }
    std::size_t end = i + 2;  // the final byte
    while (end < out.size() && (static_cast<std::uint8_t>(out[end]) < 0x40 ||
                                static_cast<std::uint8_t>(out[end]) > 0x7E)) {
      ++end;
    }
    const std::string_view sequence = out.substr(i, end + 1 - i);
    i = end + 1;
    if (end >= out.size() || sequence.find('?') != std::string_view::npos) {
      shown += sequence;
      continue;
    }
    if (out[end] == 'm') {
      const bool resets = sequence.size() == 3 ||
                          (sequence[2] == '0' && (sequence[3] == ';' || sequence[3] == 'm'));
      if (resets) style_.clear();
      style_ += sequence;
      shown += sequence;
    } else if (std::string_view("JKX").find(out[end]) != std::string_view::npos) {
      shown += narrowed;
      shown += sequence;
      shown += "\x1b[0m";
      shown += style_;
    } else {
      shown += sequence;
    }
  }
  return shown;
}

}  // namespace test_support
