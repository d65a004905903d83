// The quoting of host names with the locale given, for tests that try several character sets.
#pragma once

#include <locale.h>

#include <string>
#include <string_view>

namespace dirpick {

// QuoteHostName with the printable characters and valid bytes of the given locale's LC_CTYPE.
std::string QuoteHostNameIn(std::string_view name, locale_t locale);

}  // namespace dirpick
