// Host names printed for other programs: quoted the way `ls` shows them on a terminal, for a
// table of hostile names in a UTF-8 and in the C locale; byte for byte into a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "dirpick/print_path.h"
#include "dirpick/print_path_internal.h"

namespace {

// One name and how a terminal shows it in each locale (the same texts `ls` prints).
struct QuoteCase {
  const char* name;
  const char* utf8;    // in C.UTF-8
  const char* c_only;  // in the C locale, where every byte past ASCII is escaped
};

TEST(QuoteHostName, QuotesLikeLsInUtf8AndInTheCLocale) {
  const QuoteCase cases[] = {
      {"readme.txt", "readme.txt", "readme.txt"},
      {"sub/notes.txt", "sub/notes.txt", "sub/notes.txt"},
      {"a#b,c:d@e%f+g]h{i", "a#b,c:d@e%f+g]h{i", "a#b,c:d@e%f+g]h{i"},
      {"my file.txt", "'my file.txt'", "'my file.txt'"},
      {"#hash", "'#hash'", "'#hash'"},
      {"~tilde", "'~tilde'", "'~tilde'"},
      {"{", "'{'", "'{'"},
      {"{}", "{}", "{}"},
      {"a=b", "'a=b'", "'a=b'"},
      {"x$y", "'x$y'", "'x$y'"},
      {"a\\b", "'a\\b'", "'a\\b'"},
      {"it's", "\"it's\"", "\"it's\""},
      {"it's!", "'it'\\''s!'", "'it'\\''s!'"},
      {"a'b\"c", "'a'\\''b\"c'", "'a'\\''b\"c'"},
      {"a\nb", "'a'$'\\n''b'", "'a'$'\\n''b'"},
      {"x\n", "'x'$'\\n'", "'x'$'\\n'"},
      {"\x01\x02", "''$'\\001\\002'", "''$'\\001\\002'"},
      {"\n'", "''$'\\n'\\'''", "''$'\\n'\\'''"},
      {"'\n", "''\\'''$'\\n'", "''\\'''$'\\n'"},
      {"tab\tx", "'tab'$'\\t''x'", "'tab'$'\\t''x'"},
      {"\x1b]0;title\x07.txt", "''$'\\033'']0;title'$'\\a''.txt'",
       "''$'\\033'']0;title'$'\\a''.txt'"},
      {"esc\x1b[2J", "'esc'$'\\033''[2J'", "'esc'$'\\033''[2J'"},
      {"del\x7f", "'del'$'\\177'", "'del'$'\\177'"},
      {"bad\xff", "'bad'$'\\377'", "'bad'$'\\377'"},
      {"half\xc3", "'half'$'\\303'", "'half'$'\\303'"},
      {"\xc2\x9b"
       "csi",
       "''$'\\302\\233''csi'", "''$'\\302\\233''csi'"},  // C1 CSI
      {"caf\xc3\xa9", "caf\xc3\xa9", "'caf'$'\\303\\251'"},
      {"\xc3\xa9 b", "'\xc3\xa9 b'", "''$'\\303\\251'' b'"},
      {"\xe2\x80\xa8", "''$'\\342\\200\\250'", "''$'\\342\\200\\250'"},  // line separator
  };
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  const locale_t c = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  ASSERT_NE(utf8, static_cast<locale_t>(nullptr)) << "the C.UTF-8 locale is missing";
  ASSERT_NE(c, static_cast<locale_t>(nullptr));
  for (const QuoteCase& q : cases) {
    EXPECT_EQ(dirpick::QuoteHostNameIn(q.name, utf8), q.utf8)
        << "UTF-8, name " << testing::PrintToString(std::string(q.name));
    EXPECT_EQ(dirpick::QuoteHostNameIn(q.name, c), q.c_only)
        << "C, name " << testing::PrintToString(std::string(q.name));
  }
  freelocale(utf8);
  freelocale(c);
}

// A 255-byte name of printable characters needs no quoting and comes back whole.
TEST(QuoteHostName, LongPlainNameStaysAsItIs) {
  const std::string name(255, 'n');
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  ASSERT_NE(utf8, static_cast<locale_t>(nullptr));
  EXPECT_EQ(dirpick::QuoteHostNameIn(name, utf8), name);
  freelocale(utf8);
}

// Reads what is waiting on a descriptor.
std::string Drain(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

TEST(PrintHostPath, WritesExactBytesIntoAPipeAndQuotedNamesOnATerminal) {
  const std::string hostile = "a\nb\x1b[2J\xff";
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_NONBLOCK), 0);
  ASSERT_TRUE(dirpick::PrintHostPath(pipe_fds[1], hostile, '\0'));
  ASSERT_TRUE(dirpick::PrintHostPath(pipe_fds[1], "plain", '\n'));
  EXPECT_EQ(Drain(pipe_fds[0]), hostile + std::string(1, '\0') + "plain\n");
  close(pipe_fds[0]);
  close(pipe_fds[1]);

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ASSERT_TRUE(dirpick::PrintHostPath(slave, hostile, '\n'));
  fcntl(master, F_SETFL, O_NONBLOCK);
  // The terminal's output processing turns the line end into CR LF; no escape byte gets there.
  const std::string shown = Drain(master);
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << testing::PrintToString(shown);
  EXPECT_EQ(shown.rfind("'a'$'\\n''b'$'\\033''[2J'$'\\377'", 0), 0u)
      << testing::PrintToString(shown);
  close(slave);
  close(master);
}

}  // namespace
