// What the environment tells the terminal backend about its terminal: the terminfo entry of TERM
// (colours, key strings, the alternate screen, what erasing does), the locale's character set,
// and the Esc delay of ESCDELAY.
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/terminal_internal.h"

// Last: the terminfo header defines many short lower-case macros.
#include <term.h>

namespace console {

namespace {

// Copies a terminfo string into fixed room, leaving out its padding ($<5>, $<2*/>), which
// describes delays for old hardware terminals and is no part of the bytes sent. False (and
// nothing copied) for a missing string, an empty one, and one that does not fit.
bool CopyScreenSwitch(const char* capability, char (&out)[kScreenSwitchBytes]) {
  out[0] = '\0';
  // For these calls terminfo answers nullptr for an absent capability and -1 cast to a pointer for
  // a name that is no string capability; neither may be dereferenced.
  if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return false;
  std::size_t length = 0;
  for (const char* c = capability; *c != '\0'; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      const char* end = std::strchr(c, '>');
      if (end != nullptr) {
        // Stops on the '>', which the loop's own step then passes: "ab$<5>c" is copied as "abc". A
        // "$<" with no '>' after it is copied as ordinary text.
        c = end;
        continue;
      }
    }
    // One byte stays reserved for the closing zero. A string too long is dropped whole, since half
    // an escape sequence would garble what is sent after it.
    if (length + 1 >= kScreenSwitchBytes) {
      out[0] = '\0';
      return false;
    }
    out[length++] = *c;
  }
  out[length] = '\0';
  return length > 0;
}

}  // namespace

// Looks the character set up through a locale object of its own, so the program's global locale
// stays unchanged.
GlyphMode GlyphModeOfLocale() {
  const locale_t wanted = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (wanted == static_cast<locale_t>(nullptr)) return GlyphMode::kUtf8;
  // Copied into a string, because the returned text need not outlive freelocale.
  const std::string codeset = nl_langinfo_l(CODESET, wanted);
  // MB_CUR_MAX reads the thread's current locale, so the wanted one is put in place for that one
  // read and taken out again before it is freed.
  const locale_t previous = uselocale(wanted);
  const std::size_t max_char_bytes = MB_CUR_MAX;
  uselocale(previous);
  freelocale(wanted);
  // The ASCII names must be caught here: their characters take one byte, so the test below would
  // count them as an 8-bit set.
  const char* const kSevenOrUtf8[] = {"UTF-8", "utf8", "ANSI_X3.4-1968", "ASCII", "US-ASCII"};
  for (const char* name : kSevenOrUtf8) {
    if (strcasecmp(codeset.c_str(), name) == 0) return GlyphMode::kUtf8;
  }
  return max_char_bytes == 1 ? GlyphMode::kEightBit : GlyphMode::kUtf8;
}

// Needs terminal.tty_fd open, and besides filling the description it adds the entry's key strings
// to terminal.parser.
TerminalDescription ReadTerminalDescription() {
  TerminalDescription description;
  const char* name = std::getenv("TERM");
  int status = 0;
  // With a status pointer setupterm returns its error; with a null one it would print a message
  // and exit the program.
  if (name == nullptr || *name == '\0' || setupterm(name, terminal.tty_fd, &status) != 0) {
    return description;
  }
  description.found = true;
  // Negative when the entry gives no number of colours.
  description.colours = tigetnum("colors");
  const auto has_string = [](const char* capability) {
    const char* value = tigetstr(capability);
    return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
  };
  description.moves_cursor = has_string("cup");
  description.erase.current_background = tigetflag("bce") > 0;
  description.erase.line_end = has_string("el");
  description.erase.characters = has_string("ech");
  struct KeyCapability {
    const char* capability;
    KeyEvent event;
  };
  static const KeyCapability kKeys[] = {
      {"kcuu1", {KeyEvent::Kind::kExtended, kScanUp}},
      {"kcud1", {KeyEvent::Kind::kExtended, kScanDown}},
      {"kcub1", {KeyEvent::Kind::kExtended, kScanLeft}},
      {"kcuf1", {KeyEvent::Kind::kExtended, kScanRight}},
      {"kpp", {KeyEvent::Kind::kExtended, kScanPgUp}},
      {"knp", {KeyEvent::Kind::kExtended, kScanPgDn}},
      {"khome", {KeyEvent::Kind::kExtended, kScanHome}},
      {"kend", {KeyEvent::Kind::kExtended, kScanEnd}},
      {"kich1", {KeyEvent::Kind::kExtended, kScanInsert}},
      {"kdch1", {KeyEvent::Kind::kExtended, kScanDelete}},
      {"kf1", {KeyEvent::Kind::kExtended, kScanF1}},
      {"kf2", {KeyEvent::Kind::kExtended, kScanF2}},
      {"kf3", {KeyEvent::Kind::kExtended, kScanF3}},
      {"kf4", {KeyEvent::Kind::kExtended, kScanF4}},
      {"kf5", {KeyEvent::Kind::kExtended, kScanF5}},
      {"kf6", {KeyEvent::Kind::kExtended, kScanF6}},
      {"kf7", {KeyEvent::Kind::kExtended, kScanF7}},
      {"kf8", {KeyEvent::Kind::kExtended, kScanF8}},
      {"kf9", {KeyEvent::Kind::kExtended, kScanF9}},
      {"kf10", {KeyEvent::Kind::kExtended, kScanF10}},
      {"kf11", {KeyEvent::Kind::kExtended, kScanF11}},
      {"kf12", {KeyEvent::Kind::kExtended, kScanF12}},
      {"kent", {KeyEvent::Kind::kChar, 0x0D}},
  };
  for (const KeyCapability& key : kKeys) {
    const char* sequence = tigetstr(key.capability);
    if (sequence != nullptr && sequence != reinterpret_cast<const char*>(-1)) {
      AddTerminalKey(terminal.parser, sequence, key.event);
    }
  }
  // Both switches or neither: if only rmcup fails, smcup has already been copied and must be
  // cleared too.
  if (!CopyScreenSwitch(tigetstr("smcup"), description.enter_alternate) ||
      !CopyScreenSwitch(tigetstr("rmcup"), description.leave_alternate)) {
    description.enter_alternate[0] = '\0';
    description.leave_alternate[0] = '\0';
  }
  // Frees the entry, so strings from tigetstr must not be used from here on.
  del_curterm(cur_term);
  return description;
}

int EscDelayFromEnvironment(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultEscDelayMs;
  char* end = nullptr;
  // strtol leaves errno alone on success, so an old error would otherwise reject a good value.
  errno = 0;
  const long ms = std::strtol(value, &end, 10);
  // "50" gives 50, while "50ms" and "abc" leave end on a letter and give the default, as do -1 and
  // 10001.
  if (errno != 0 || *end != '\0' || ms < 0 || ms > 10000) return kDefaultEscDelayMs;
  return static_cast<int>(ms);
}

}  // namespace console
