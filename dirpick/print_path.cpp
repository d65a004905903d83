// Quoting host names for a terminal the way `ls` does, and printing host paths for other
// programs.
#include "dirpick/print_path.h"

#include <unistd.h>
#include <wchar.h>
#include <wctype.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "dirpick/print_path_internal.h"
#include "dos/dos.h"

namespace dirpick {
namespace {

// True when the byte at i needs the name quoted for the shell. '#' and '~' only start a comment
// or a home directory at the front, and '{' or '}' alone is a shell word of its own.
bool IsShellSpecial(std::string_view name, std::size_t i) {
  switch (name[i]) {
    case '#':
    case '~':
      return i == 0;
    case '{':
    case '}':
      return name.size() == 1;
    case ' ':
    case '!':
    case '"':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case '^':
    case '`':
    case '|':
      return true;
    default:
      return false;
  }
}

// True for the bytes a shell still expands inside double quotes (and the double quote itself).
bool ExpandsInDoubleQuotes(char c) {
  return c == '"' || c == '$' || c == '`' || c == '\\' || c == '!';
}

// One character of a name as the locale reads it.
struct Character {
  std::size_t length;  // at least 1: a byte that starts no valid character counts as one
  bool printable;      // false for a control character, an invalid byte, or a character the
                       // locale does not print
};

// The character at name[i]. Plain ASCII is settled without the locale.
Character CharacterAt(std::string_view name, std::size_t i) {
  const auto byte = static_cast<std::uint8_t>(name[i]);
  if (byte < 0x80) return {1, byte >= 0x20 && byte < 0x7F};
  mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t length = mbrtowc(&wide, name.data() + i, name.size() - i, &state);
  if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) ||
      length == 0) {
    return {1, false};
  }
  return {length, iswprint(static_cast<wint_t>(wide)) != 0};
}

// Appends the $'...' form of one byte: the C escape of a common control character, otherwise
// three octal digits.
void AppendEscape(std::uint8_t byte, std::string& out) {
  constexpr char kNamed[] = "abtnvfr";  // 07h..0Dh
  out += '\\';
  if (byte >= 0x07 && byte <= 0x0D) {
    out += kNamed[byte - 0x07];
    return;
  }
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// Quotes with the locale that is current on this thread.
std::string QuoteInCurrentLocale(std::string_view name) {
  if (name.empty()) return "''";
  bool unprintable = false;
  bool special = false;
  bool single_quote = false;
  bool expands = false;
  for (std::size_t i = 0; i < name.size();) {
    const Character c = CharacterAt(name, i);
    if (!c.printable) {
      unprintable = true;
    } else if (c.length == 1) {
      special = special || IsShellSpecial(name, i);
      single_quote = single_quote || name[i] == '\'';
      expands = expands || ExpandsInDoubleQuotes(name[i]);
    }
    i += c.length;
  }
  if (!unprintable && !special) return std::string(name);
  if (!unprintable && single_quote && !expands) return "\"" + std::string(name) + "\"";

  // Printable runs go in single quotes, unprintable ones in $'...'; a single quote among the
  // printable ones closes the quotes, stands escaped and opens them again.
  std::string out = "'";
  bool in_quotes = true;
  bool in_escapes = false;
  for (std::size_t i = 0; i < name.size();) {
    const Character c = CharacterAt(name, i);
    if (!c.printable) {
      if (in_quotes) out += '\'';
      in_quotes = false;
      if (!in_escapes) out += "$'";
      in_escapes = true;
      for (std::size_t k = 0; k < c.length; ++k)
        AppendEscape(static_cast<std::uint8_t>(name[i + k]), out);
      i += c.length;
      continue;
    }
    if (in_escapes) out += '\'';
    in_escapes = false;
    if (name[i] == '\'') {
      out += in_quotes ? "'\\''" : "\\''";
    } else {
      if (!in_quotes) out += '\'';
      out.append(name.substr(i, c.length));
    }
    in_quotes = true;
    i += c.length;
  }
  if (in_quotes || in_escapes) out += '\'';
  return out;
}

// The locale of the environment's character set, made for the variables' values it was made for.
struct EnvironmentLocaleCache {
  std::string made_for;  // LC_ALL, LC_CTYPE and LANG as they were, NUL-separated
  locale_t locale = static_cast<locale_t>(nullptr);  // none until first asked for
};

EnvironmentLocaleCache environment_locale;

// The environment's LC_CTYPE locale (the C locale when the environment names none that
// exists), made anew only when the variables that choose it have changed; none when not even
// the C locale can be made.
locale_t EnvironmentLocale() {
  std::string wanted;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    wanted += value != nullptr ? value : "";
    wanted += '\0';
  }
  EnvironmentLocaleCache& cache = environment_locale;
  if (cache.locale != static_cast<locale_t>(nullptr) && cache.made_for == wanted) {
    return cache.locale;
  }
  locale_t made = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (made == static_cast<locale_t>(nullptr)) {
    made = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }
  if (made == static_cast<locale_t>(nullptr)) return made;
  if (cache.locale != static_cast<locale_t>(nullptr)) freelocale(cache.locale);
  cache.locale = made;
  cache.made_for = std::move(wanted);
  return made;
}

}  // namespace

std::string QuoteHostNameIn(std::string_view name, locale_t locale) {
  const locale_t previous = uselocale(locale);
  std::string quoted = QuoteInCurrentLocale(name);
  uselocale(previous);
  return quoted;
}

// A plain ASCII name is quoted without a locale. Otherwise the environment's locale is made
// once for the values of LC_ALL, LC_CTYPE and LANG, and again only when they change, so that a
// status line drawn at each move of the bar costs no locale of its own, and the program's own
// locale is never touched.
std::string QuoteHostName(std::string_view name) {
  bool ascii = true;
  for (const char c : name)
    ascii = ascii && static_cast<std::uint8_t>(c) < 0x80;
  if (ascii) return QuoteInCurrentLocale(name);
  const locale_t environment = EnvironmentLocale();
  if (environment == static_cast<locale_t>(nullptr)) return QuoteInCurrentLocale(name);
  return QuoteHostNameIn(name, environment);
}

bool PrintHostPath(int fd, std::string_view path, char terminator) {
  std::string text = isatty(fd) ? QuoteHostName(path) : std::string(path);
  text += terminator;
  return dos::WriteAll(fd, text.data(), text.size());
}

}  // namespace dirpick
