// Length-prefixed strings of the DOS run time: a length byte and up to a fixed capacity of bytes.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// A short string holds at most Capacity bytes (1..255); assigning a longer value keeps its
// first Capacity bytes. Comparison is unsigned byte by byte over the shorter length, then the
// shorter string is the smaller, so the ordering never depends on the signedness of char.
template <std::size_t Capacity>
struct ShortString {
  static_assert(Capacity >= 1 && Capacity <= 255, "a short string holds 1 to 255 bytes");

  std::uint8_t length = 0;             // bytes in use, 0..Capacity
  std::array<char, Capacity> bytes{};  // the text; bytes past length are unspecified

  constexpr ShortString() = default;
  constexpr ShortString(std::string_view text) { Assign(text); }  // NOLINT: implicit like Pascal
  constexpr ShortString(const char* text) { Assign(std::string_view(text)); }
  template <std::size_t Other>
  constexpr ShortString(const ShortString<Other>& other) {  // NOLINT: cuts like an assignment
    Assign(other.View());
  }

  static constexpr std::size_t MaxLength() { return Capacity; }

  // Replaces the contents, cutting the value to the capacity.
  constexpr void Assign(std::string_view text) {
    length = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    std::copy_n(text.data(), length, bytes.data());
  }
  // Appends one byte; returns false (and changes nothing) when the string is full.
  constexpr bool Append(char ch) {
    if (length >= Capacity) return false;
    bytes[length++] = ch;
    return true;
  }
  // Keeps the first n bytes (n <= 0 empties the string; n beyond the length changes nothing).
  constexpr void Truncate(std::ptrdiff_t n) {
    if (n <= 0)
      length = 0;
    else if (static_cast<std::size_t>(n) < length)
      length = static_cast<std::uint8_t>(n);
  }
  constexpr void Clear() { length = 0; }

  constexpr std::size_t Length() const { return length; }
  constexpr bool Empty() const { return length == 0; }
  constexpr std::string_view View() const { return {bytes.data(), length}; }
  std::string Str() const { return std::string(View()); }
  constexpr char operator[](std::size_t i) const { return bytes[i]; }
};

// Unsigned byte-wise order over the shorter length; a proper prefix is the smaller.
constexpr std::strong_ordering CompareShort(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca <=> cb;
  }
  return a.size() <=> b.size();
}

template <std::size_t A, std::size_t B>
constexpr std::strong_ordering operator<=>(const ShortString<A>& a, const ShortString<B>& b) {
  return CompareShort(a.View(), b.View());
}
template <std::size_t A, std::size_t B>
constexpr bool operator==(const ShortString<A>& a, const ShortString<B>& b) {
  return a.View() == b.View();
}
template <std::size_t A>
constexpr bool operator==(const ShortString<A>& a, std::string_view b) {
  return a.View() == b;
}

}  // namespace dos
