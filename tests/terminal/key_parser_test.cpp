// Key parser: byte sequences to DOS key events, whole and split, with explicit timeouts.
#include "console/key_parser.h"
#include "dos/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal.h"
#include "tests/support/key_text.h"

namespace {

using console::KeyEvent;
using test_support::DescribeKeys;

// Feeds bytes, then the timeout when the parser still waits.
std::string Parse(console::KeyParser& parser, std::string_view bytes, bool split) {
  std::vector<KeyEvent> keys;
  if (split) {
    for (char c : bytes)
      console::FeedKeyBytes(parser, std::string_view(&c, 1), keys);
  } else {
    console::FeedKeyBytes(parser, bytes, keys);
  }
  if (console::KeyParserWaiting(parser)) console::KeyTimeout(parser, keys);
  return DescribeKeys(keys);
}

struct Case {
  const char* bytes;
  const char* keys;
};

// Sequences every terminal's keys are decoded from, with no terminfo entry at all.
const Case kCommonForms[] = {
    {"a", "61"},
    {"Z~", "5A 7E"},
    {"\r", "0D"},
    {"\n", "0D"},
    {"\x7f", "08"},
    {"\x08", "08"},
    {"\t", "09"},
    {"\x01\x1a", "01 1A"},
    {"\x1b", "1B"},
    {"\x1b\x1b", "1B 1B"},
    {"\x1bx", "1B 78"},  // Esc, then x typed quickly
    {"\x1b[A\x1b[B\x1b[C\x1b[D", "0:48 0:50 0:4D 0:4B"},
    {"\x1bOA\x1bOB\x1bOC\x1bOD", "0:48 0:50 0:4D 0:4B"},
    {"\x1b[1;5A\x1b[1;2D", "0:48 0:4B"},  // with modifiers
    {"\x1bO5C", "0:4D"},
    {"\x1b[5~\x1b[6~", "0:49 0:51"},
    {"\x1b[5;5~", "0:49"},
    {"\x1b[H\x1b[F\x1bOH\x1bOF", "0:47 0:4F 0:47 0:4F"},
    {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "0:47 0:4F 0:47 0:4F"},
    {"\x1b[2~\x1b[3~", "0:52 0:53"},
    {"\x1bOP\x1b[11~\x1b[[A\x1b[1;2P", "0:3B 0:3B 0:3B 0:3B"},  // F1 in its forms
    {"\x1bOS\x1b[15~\x1b[[E\x1b[17~", "0:3E 0:3F 0:3F 0:40"},
    {"\x1b[21~\x1b[23~\x1b[24~", "0:44 0:85 0:86"},
    {"\x1bOM", "0D"},                     // keypad Enter
    {"\x1b[Z", "0:0F"},                   // Shift+Tab
    {"\x1b[E\x1b[99~\x1b[?1;2cq", "71"},  // unknown sequences are swallowed whole
    {"\x1b[1;5X", ""},
    {"\xc3\xa9\xe2\x94\x80", "82 C4"},  // é ─ from UTF-8
    // The glyphs of control bytes (► 10h, ♪ 0Dh, ← 1Bh, ◘ 08h) are no typed characters: a
    // pasted one must not arrive as Enter, Esc or Backspace.
    {"\xe2\x96\xba\xe2\x99\xaa\xe2\x86\x90\xe2\x97\x98z", "7A"},
    {"\xc2\xa0", "FF"},
    {"\xe2\x82\xac\xf0\x9f\x98\x80z", "7A"},  // € and an emoji: not in code page 437
    {"\x80\xc3z", "7A"},                      // stray and broken UTF-8 is dropped
    {"\xc0\x80", ""},                         // overlong form
    // The same strict decoding as file names: an overlong three-byte form, a surrogate and a
    // code point past U+10FFFF are dropped whole.
    {"\xe0\x83\xa9z", "7A"},
    {"\xed\xa0\x80z", "7A"},
    {"\xf4\x90\x80\x80z", "7A"},
};

TEST(KeyParser, DecodesTheCommonFormsWholeAndSplit) {
  for (const Case& c : kCommonForms) {
    for (bool split : {false, true}) {
      console::KeyParser parser;
      EXPECT_EQ(Parse(parser, c.bytes, split), c.keys)
          << "bytes: " << testing::PrintToString(std::string(c.bytes))
          << (split ? " (one byte at a time)" : "");
    }
  }
  console::KeyParser parser;
  EXPECT_EQ(Parse(parser, std::string_view("\0", 1), false), "0:03") << "Ctrl+@";
}

// Mouse reports, with the terminal asked for them: the SGR form and the old one of three raw
// bytes.
const Case kMouseForms[] = {
    {"\x1b[<0;5;3M", "press@5,3"},
    {"\x1b[<0;5;3M\x1b[<0;5;3m", "press@5,3"},  // the release is dropped
    {"\x1b[<64;10;20M\x1b[<65;1;1M", "up@10,20 down@1,1"},
    {"\x1b[<0;300;200M", "press@300,200"},  // beyond what the old form can say
    {"a\x1b[<0;5;3Mb\x1b[A\x1b[<65;2;2M\x1bOB", "61 press@5,3 62 0:48 down@2,2 0:50"},
    // Other buttons, motion, modifier keys, the horizontal wheel: dropped whole.
    {"\x1b[<1;5;3M\x1b[<2;5;3M\x1b[<3;5;3M\x1b[<32;5;3M\x1b[<35;6;3Mx", "78"},
    {"\x1b[<4;5;3M\x1b[<8;5;3M\x1b[<16;5;3M\x1b[<80;5;3M\x1b[<66;5;3M\x1b[<128;5;3Mx", "78"},
    // Malformed reports are swallowed whole too, and one cut short is dropped at the timeout.
    {"\x1b[<0;5M\x1b[<0;;3M\x1b[<0;5;3;1M\x1b[<0;0;3M\x1b[<0;99999;3M\x1b[<;5;3Mx", "78"},
    {"\x1b[<0;5;3~\x1b[<0;5", ""},
    // The old form: button, column and row, each 32 more than its value.
    {"\x1b[M %#", "press@5,3"},
    {"\x1b[M#%#", ""},  // release
    {"\x1b[M`%#\x1b[Ma%#", "up@5,3 down@5,3"},
    {"\x1b[M!%#\x1b[M0%#\x1b[M@%#x", "78"},  // middle button, a modifier, motion
    {"\x1b[M \xff\xc8", "press@223,168"},    // raw bytes that are no UTF-8 here
    {"\x1b[M \x1b[x", "78"},                 // nor an Esc: a column below 1 is dropped
    {"\x1b[M %", ""},                        // cut short
};

TEST(KeyParser, DecodesMouseReportsWholeAndSplit) {
  for (const Case& c : kMouseForms) {
    for (bool split : {false, true}) {
      console::KeyParser parser;
      console::SetMouseReports(parser, true);
      EXPECT_EQ(Parse(parser, c.bytes, split), c.keys)
          << "bytes: " << testing::PrintToString(std::string(c.bytes))
          << (split ? " (one byte at a time)" : "");
    }
  }
  // A report cut short ends at the timeout, and the next byte is a key again.
  console::KeyParser parser;
  console::SetMouseReports(parser, true);
  std::vector<KeyEvent> keys;
  console::FeedKeyBytes(parser, "\x1b[M ", keys);
  console::KeyTimeout(parser, keys);
  console::FeedKeyBytes(parser, "b", keys);
  EXPECT_EQ(DescribeKeys(keys), "62");
}

// Without mouse reports the parser is what it always was: a report is an unknown sequence (the
// old form's three bytes are keys), and CSI M is whatever the terminal's own strings make it.
// With them, CSI M always begins a report.
TEST(KeyParser, MouseReportsOnlyWhenAskedFor) {
  const struct {
    bool mouse;
    const char* keys;
  } cases[] = {{false, "78 0:3B 20 25 23"}, {true, "press@5,3 78 press@5,3"}};
  for (const auto& c : cases) {
    console::KeyParser parser;
    console::AddTerminalKey(parser, "\x1b[M", {KeyEvent::Kind::kExtended, 0x3B});
    console::SetMouseReports(parser, c.mouse);
    for (bool split : {false, true}) {
      EXPECT_EQ(Parse(parser, "\x1b[<0;5;3Mx\x1b[M %#", split), c.keys) << c.mouse << split;
    }
  }
}

TEST(KeyParser, TimeoutTellsALoneEscFromASequence) {
  console::KeyParser parser;
  std::vector<KeyEvent> keys;
  console::FeedKeyBytes(parser, "\x1b", keys);
  EXPECT_EQ(DescribeKeys(keys), "");
  EXPECT_TRUE(console::KeyParserWaiting(parser));
  console::FeedKeyBytes(parser, "[", keys);  // the rest of the sequence arrives in time
  console::FeedKeyBytes(parser, "A", keys);
  EXPECT_EQ(DescribeKeys(keys), "0:48");
  EXPECT_FALSE(console::KeyParserWaiting(parser));

  keys.clear();
  console::FeedKeyBytes(parser, "\x1b", keys);
  console::KeyTimeout(parser, keys);
  console::FeedKeyBytes(parser, "[A", keys);  // typed after the delay: ordinary keys
  EXPECT_EQ(DescribeKeys(keys), "1B 5B 41");

  keys.clear();
  console::FeedKeyBytes(parser, "\x1b[1;", keys);
  console::KeyTimeout(parser, keys);  // a sequence cut short is dropped, not shown as keys
  console::FeedKeyBytes(parser, "b", keys);
  EXPECT_EQ(DescribeKeys(keys), "62");

  keys.clear();
  console::FeedKeyBytes(parser, "\xe2\x94", keys);
  console::KeyTimeout(parser, keys);
  console::FeedKeyBytes(parser, "c", keys);
  EXPECT_EQ(DescribeKeys(keys), "63");
}

// The terminal's answers to the backend's queries are no keys: they are noted, and the keys
// around them come through, whole or split.
TEST(KeyParser, TerminalAnswersAreNotedNotTakenAsKeys) {
  struct AnswerCase {
    const char* bytes;
    const char* keys;
    int cursor_report;
    bool attributes_reported;
  };
  const AnswerCase cases[] = {
      {"a\x1b[?25;2$yb", "61 62", 2, false},
      {"\x1b[?25;1$y\x1b[?64;1;2;6;22c", "", 1, true},
      {"\x1b[?1;2cq", "71", -1, true},
      {"\x1b[?25;9$y\x1b[?12;2$y", "", -1, false},  // no state it has; another mode
      {"\x1b\x1b[?25;4$y", "1B", 4, false},         // an Esc key just before
  };
  for (const AnswerCase& c : cases) {
    for (bool split : {false, true}) {
      console::KeyParser parser;
      EXPECT_EQ(Parse(parser, c.bytes, split), c.keys) << testing::PrintToString(c.bytes);
      EXPECT_EQ(parser.cursor_report, c.cursor_report) << testing::PrintToString(c.bytes);
      EXPECT_EQ(parser.attributes_reported, c.attributes_reported)
          << testing::PrintToString(c.bytes);
    }
  }
}

TEST(KeyParser, OverlongSequenceIsDroppedWhole) {
  console::KeyParser parser;
  std::string bytes = "\x1b[";
  bytes += std::string(100, '1');
  bytes += "~x";
  EXPECT_EQ(Parse(parser, bytes, false), "78");
}

TEST(KeyParser, TerminalKeyStringsWinOverTheCommonForms) {
  console::KeyParser parser;
  console::AddTerminalKey(parser, "\x1b[M", {KeyEvent::Kind::kExtended, 0x3B});  // F1 as CSI M
  console::AddTerminalKey(parser,
                          "\x1b"
                          "A",
                          {KeyEvent::Kind::kExtended, 0x48});  // Esc A
  console::AddTerminalKey(parser, "\x1b[11^", {KeyEvent::Kind::kExtended, 0x3B});
  console::AddTerminalKey(parser, "\x08", {KeyEvent::Kind::kExtended, 0x4B});  // ignored
  for (bool split : {false, true}) {
    EXPECT_EQ(Parse(parser,
                    "\x1b[M\x1b"
                    "A\x1b[11^\x08\x1b[A\x1b"
                    "B",
                    split),
              "0:3B 0:48 0:3B 08 0:48 1B 42")
        << split;
  }
}

TEST(KeyParser, Cp437ReverseLookup) {
  EXPECT_EQ(dos::Cp437ByteOf(U'\u00C7'), 0x80);
  EXPECT_EQ(dos::Cp437ByteOf(U'\u263A'), 0x01);
  EXPECT_EQ(dos::Cp437ByteOf(U'\u2302'), 0x7F);
  EXPECT_EQ(dos::Cp437ByteOf(U'\u00A0'), 0xFF);
  EXPECT_EQ(dos::Cp437ByteOf(U'\u20AC'), -1);
  EXPECT_EQ(dos::Cp437ByteOf(U'A'), -1);
}

TEST(KeyParser, EscDelayFromTheEnvironment) {
  const struct {
    const char* value;
    int ms;
  } cases[] = {{nullptr, console::kDefaultEscDelayMs},
               {"", console::kDefaultEscDelayMs},
               {"10", 10},
               {"0", 0},
               {"250", 250},
               {"-5", console::kDefaultEscDelayMs},
               {"12ms", console::kDefaultEscDelayMs},
               {"99999", console::kDefaultEscDelayMs}};
  for (const auto& c : cases) {
    EXPECT_EQ(console::EscDelayFromEnvironment(c.value), c.ms) << (c.value ? c.value : "unset");
  }
  EXPECT_GE(console::kDefaultEscDelayMs, 25);
  EXPECT_LE(console::kDefaultEscDelayMs, 50);
}

}  // namespace
