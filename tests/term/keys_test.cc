#include "term/input/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace term {
namespace {

// Feeds everything at time 0 and asks at one second, so a sequence still open at the end of the
// bytes is settled too. Tests of what happens before the delay is over cannot use it.
std::vector<TermEvent> DecodeAll(std::string_view bytes, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  decoder.Feed(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  std::vector<TermEvent> events;
  // Long after the last byte: every sequence is decided.
  while (auto e = decoder.Next(1'000'000)) events.push_back(*e);
  return events;
}

// Only the kind and the word are set; the other fields keep their defaults.
TermEvent KeyEvent(uint16_t word) {
  TermEvent e;
  e.kind = TermEventKind::kKey;
  e.key_word = word;
  return e;
}

struct KeyCase {
  const char* name;
  std::string_view bytes;
  // The scan code is in the high byte and the character in the low one: "a" is scan code 0x1E with
  // 0x61. Keys without a character have 0 in the low byte, as Up does (0x4800), and characters
  // with no key of their own have 0 in the high byte, as e acute does (0x0082).
  uint16_t key_word;
};

// What xterm, tmux and the Linux console send, and the BIOS key word each
// key gives on a PC.
const KeyCase kKeyCases[] = {
    {"letter", "a", 0x1E61},
    {"capital", "A", 0x1E41},
    {"digit", "7", 0x0837},
    {"zero", "0", 0x0B30},
    {"space", " ", 0x3920},
    {"plus", "+", 0x0D2B},
    {"slash", "/", 0x352F},
    {"point", ".", 0x342E},
    {"equals", "=", 0x0D3D},
    {"asterisk", "*", 0x092A},
    {"Enter", "\r", 0x1C0D},
    {"Ctrl-Enter", "\n", 0x1C0A},
    {"Tab", "\t", 0x0F09},
    {"Backspace DEL", "\x7f", 0x0E08},
    {"Backspace ^H", "\x08", 0x0E08},
    {"Ctrl-A", "\x01", 0x1E01},
    {"Ctrl-Z", "\x1a", 0x2C1A},
    {"Up", "\x1b[A", 0x4800},
    {"Down", "\x1b[B", 0x5000},
    {"Right", "\x1b[C", 0x4D00},
    {"Left", "\x1b[D", 0x4B00},
    {"Up, application mode", "\x1bOA", 0x4800},
    {"Home", "\x1b[H", 0x4700},
    {"End", "\x1b[F", 0x4F00},
    {"Home VT", "\x1b[1~", 0x4700},
    {"End VT", "\x1b[4~", 0x4F00},
    {"Home rxvt", "\x1b[7~", 0x4700},
    {"Insert", "\x1b[2~", 0x5200},
    {"Delete", "\x1b[3~", 0x5300},
    {"PgUp", "\x1b[5~", 0x4900},
    {"PgDn", "\x1b[6~", 0x5100},
    {"F1", "\x1bOP", 0x3B00},
    {"F4", "\x1bOS", 0x3E00},
    {"F1 VT", "\x1b[11~", 0x3B00},
    {"F1 Linux console", "\x1b[[A", 0x3B00},
    {"F5 Linux console", "\x1b[[E", 0x3F00},
    {"F5", "\x1b[15~", 0x3F00},
    {"F6", "\x1b[17~", 0x4000},
    {"F10", "\x1b[21~", 0x4400},
    {"F11", "\x1b[23~", 0x8500},
    {"F12", "\x1b[24~", 0x8600},
    {"Shift-F1", "\x1b[1;2P", 0x5400},
    {"Ctrl-F5", "\x1b[15;5~", 0x6200},
    {"Alt-F10", "\x1b[21;3~", 0x7100},
    {"Shift-F12", "\x1b[24;2~", 0x8800},
    {"Shift-Tab", "\x1b[Z", 0x0F00},
    {"Ctrl-Left", "\x1b[1;5D", 0x7300},
    {"Ctrl-Right", "\x1b[1;5C", 0x7400},
    {"Ctrl-Home", "\x1b[1;5H", 0x7700},
    {"Ctrl-PgUp", "\x1b[5;5~", 0x8400},
    {"Alt-Up", "\x1b[1;3A", 0x9800},
    {"Shift-Up", "\x1b[1;2A", 0x4800},
    {"Alt-x", "\x1bx", 0x2D00},
    {"Alt-1",
     "\x1b"
     "1",
     0x7800},
    {"e acute, UTF-8", "\xc3\xa9", 0x0082},
    {"pound sign", "\xc2\xa3", 0x009C},
};

TEST(KeyDecoder, DecodesEachKeyToItsBiosWord) {
  for (const KeyCase& c : kKeyCases) {
    const std::vector<TermEvent> events = DecodeAll(c.bytes);
    // This has to stop the test, since events[0] does not exist when nothing was decoded.
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0], KeyEvent(c.key_word))
        << c.name << " gave " << std::hex << events[0].key_word;
  }
}

TEST(KeyDecoder, CtrlCIsCtrlBreak) {
  // The literal is in two pieces because a hex escape takes in every hex digit that follows:
  // "\x032" would be one escape, not Ctrl-C and a 2.
  const std::vector<TermEvent> events = DecodeAll(
      "1\x03"
      "2");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], KeyEvent(0x0231));
  EXPECT_EQ(events[1].kind, TermEventKind::kCtrlBreak);
  EXPECT_EQ(events[2], KeyEvent(0x0332));
}

TEST(KeyDecoder, LoneEscWaitsForItsDelayThenIsEsc) {
  KeyDecoder decoder(true, 50'000);
  const uint8_t esc = 0x1B;
  decoder.Feed(std::span<const uint8_t>(&esc, 1), 1'000);
  // Fed at 1,000 with a delay of 50,000, the Esc is due at 51,000. One microsecond earlier it may
  // still be the start of a sequence, and at 51,000 exactly it is the Esc key.
  EXPECT_FALSE(decoder.Next(1'000 + 49'999));
  ASSERT_TRUE(decoder.DeadlineUs());
  EXPECT_EQ(*decoder.DeadlineUs(), 51'000u);
  EXPECT_EQ(decoder.Next(51'000), KeyEvent(0x011B));
  EXPECT_TRUE(decoder.empty());
}

TEST(KeyDecoder, EscThenEscIsTwoEscs) {
  const std::vector<TermEvent> events = DecodeAll("\x1b\x1b");
  // The second Esc does not turn the first into an Alt prefix, as the x in "\x1bx" does.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], KeyEvent(0x011B));
  EXPECT_EQ(events[1], KeyEvent(0x011B));
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWholeAndCursorReportsAreTheTerminals) {
  // A focus report and a cursor position report: nothing for the PC (the
  // report is the display's answer), and none of their bytes may leak out
  // as typed characters. On the first row it would be Shift-F3.
  const std::vector<TermEvent> events = DecodeAll(
      "\x1b[I\x1b[12;40R"
      "5\x1b[1;2R");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, TermEventKind::kCursorReport);
  // Reports count from 1 and events from 0, so 12;40 becomes row 11, column 39.
  EXPECT_EQ(events[0].row, 11);
  EXPECT_EQ(events[0].col, 39);
  EXPECT_EQ(events[1], KeyEvent(0x0635));
  // A report from row 1 has the same form as a function key with a modifier, where 2 means Shift,
  // and the decoder takes it for the key.
  EXPECT_EQ(events[2].kind, TermEventKind::kKey);
}

TermEvent StyleEvent(int style) {
  TermEvent e;
  e.kind = TermEventKind::kCursorStyle;
  e.cursor_style = style;
  return e;
}

TermEvent ColourEvent(uint16_t red, uint16_t green, uint16_t blue) {
  TermEvent e;
  e.kind = TermEventKind::kCursorColour;
  e.cursor_colour = ReportedColour{red, green, blue};
  return e;
}

struct AnswerCase {
  const char* name;
  std::string_view bytes;
  std::vector<TermEvent> events;
};

// The terminal's answers to the questions for the cursor's style and
// colour, in the forms terminals give them and broken: none of their bytes
// is ever a key (in the calculator the 12 of an OSC answer would be typed
// digits, and its Esc would end the program), while Alt with P or ] is.
const AnswerCase kAnswerCases[] = {
    {"blinking bar", "\x1bP1$r5 q\x1b\\", {StyleEvent(5)}},
    {"steady block, flag inverted (older xterm)", "\x1bP0$r2 q\x1b\\", {StyleEvent(2)}},
    {"not a valid request", "\x1bP0$r\x1b\\", {}},
    {"another setting's status", "\x1bP1$r0;1m\x1b\\", {}},
    {"a style DECSCUSR has not", "\x1bP1$r9 q\x1b\\", {}},
    {"colour, BEL", "\x1b]12;rgb:ffff/0000/8080\x07", {ColourEvent(0xFFFF, 0, 0x8080)}},
    {"colour, two digits, ST", "\x1b]12;rgb:cc/0/80\x1b\\", {ColourEvent(0xCCCC, 0, 0x8080)}},
    {"colour, X11 #", "\x1b]12;#f80\x07", {ColourEvent(0xF000, 0x8000, 0)}},
    {"colour not understood", "\x1b]12;cursorColor\x07", {}},
    {"colour with a digit too many", "\x1b]12;rgb:fffff/0/0\x07", {}},
    {"another colour", "\x1b]11;rgb:ffff/ffff/ffff\x07", {}},
    {"broken off by a key", "\x1b]12;rgb:ff\r", {KeyEvent(0x1C0D)}},
    {"broken off by a sequence", "\x1bP1$r5\x1b[A", {KeyEvent(0x4800)}},
    {"cut short", "\x1b]12;rgb:ff/ff", {}},
    {"Alt-P, then a", "\x1bPa", {KeyEvent(0x1900), KeyEvent(0x1E61)}},
    {"Alt-P, then 1", "\x1bP1", {KeyEvent(0x1900), KeyEvent(0x0231)}},
    {"Esc, then ] and a", "\x1b]a", {KeyEvent(0x011B), KeyEvent(0x1B5D), KeyEvent(0x1E61)}},
};

TEST(KeyDecoder, CursorStyleAndColourAnswersAreTheTerminalsNeverKeys) {
  for (const AnswerCase& c : kAnswerCases) {
    EXPECT_EQ(DecodeAll(c.bytes), c.events) << c.name;
    // The same after a digit and before one: nothing of the answer between.
    std::string around = "1";
    around += c.bytes;
    around += '\x01';
    std::vector<TermEvent> want = {KeyEvent(0x0231)};
    want.insert(want.end(), c.events.begin(), c.events.end());
    want.push_back(KeyEvent(0x1E01));
    EXPECT_EQ(DecodeAll(around), want) << c.name << ", between keys";
  }
}

struct SplitCase {
  const char* name;
  std::string_view first;   // one read
  std::string_view second;  // the next, 20 ms later
  std::vector<TermEvent> events;
};

TEST(KeyDecoder, ASequenceSplitAcrossReadsIsOneEvent) {
  const SplitCase cases[] = {
      {"F5", "\x1b[1", "5~", {KeyEvent(0x3F00)}},
      {"a colour report, then 7",
       "\x1b]12;rgb:00",
       "00/ffff/0000\x1b\\7",
       {ColourEvent(0, 0xFFFF, 0), KeyEvent(0x0837)}},
  };
  for (const SplitCase& c : cases) {
    KeyDecoder decoder(true, 50'000);
    const auto feed = [&decoder](std::string_view bytes, uint64_t now_us) {
      decoder.Feed(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
          now_us);
    };
    feed(c.first, 0);
    EXPECT_FALSE(decoder.Next(10'000)) << c.name;
    feed(c.second, 20'000);
    std::vector<TermEvent> events;
    while (auto e = decoder.Next(20'000)) events.push_back(*e);
    EXPECT_EQ(events, c.events) << c.name;
  }
}

TEST(KeyDecoder, SgrMouseReports) {
  // A final M is a press and a final m a release. In 35, the 32 marks movement and the 3 says that
  // no button is down.
  const std::vector<TermEvent> events = DecodeAll("\x1b[<0;41;13M\x1b[<0;41;13m\x1b[<35;42;13M");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, TermEventKind::kMouse);
  EXPECT_EQ(events[0].col, 40);
  EXPECT_EQ(events[0].row, 12);
  EXPECT_EQ(events[0].action, MouseAction::kPress);
  EXPECT_EQ(events[1].action, MouseAction::kRelease);
  EXPECT_EQ(events[2].action, MouseAction::kMove);
  EXPECT_EQ(events[2].col, 41);
}

TEST(KeyDecoder, SgrMouseReportsOfNoCellAreDropped) {
  // Column or row 0, or left out: dropped whole, never a cell left of or
  // above the screen.
  const std::vector<TermEvent> events = DecodeAll(
      "\x1b[<0;0;13M\x1b[<0;41;0m\x1b[<0;;5M\x1b[<0;!0;5M"
      "5");
  // Four bad reports go in, one of them with a "!" where a digit belongs; only the 5 typed after
  // them comes out.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], KeyEvent(0x0635));
}

TEST(KeyDecoder, InvalidUtf8IsSkipped) {
  const std::vector<TermEvent> events = DecodeAll(
      "\xc3"
      "a\xff");
  // 0xC3 needs a continuation byte and "a" is not one, so the 0xC3 alone is dropped and the "a" is
  // still a key. 0xFF cannot start a character at all.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], KeyEvent(0x1E61));
}

TEST(KeyDecoder, SingleByteLocaleReadsHighBytesThroughItsMap) {
  HighByteMap latin1{};
  // The map starts at byte 0x80, so 0xE9 is entry 0x69. The entries left at 0 have no character.
  latin1[0xE9 - 0x80] = 0x82;  // e acute
  KeyDecoder decoder(latin1);
  const uint8_t bytes[] = {0xE9, 0xA4, 'a'};  // the currency sign has no code page 437 glyph
  decoder.Feed(bytes, 0);
  EXPECT_EQ(decoder.Next(1'000'000), KeyEvent(0x0082));
  // One call passes over 0xA4, which the map leaves at 0, and returns the "a" behind it.
  EXPECT_EQ(decoder.Next(1'000'000), KeyEvent(0x1E61));
  EXPECT_TRUE(decoder.empty());
}

TEST(KeyDecoder, NeverStallsOnArbitraryBytes) {
  // Every byte pair and a few long runs: the decoder always makes progress
  // and leaves nothing behind once the delay has passed.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += 7) {
      // The Esc at the end leaves each input with something only the delay can settle.
      const uint8_t bytes[3] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), 0x1B};
      KeyDecoder decoder(true);
      decoder.Feed(bytes, 0);
      int guard = 0;
      // The guard ends the loop if events keep coming without using up bytes; the check below then
      // fails instead of the test hanging.
      while (decoder.Next(1'000'000) && ++guard < 10) {
      }
      EXPECT_TRUE(decoder.empty()) << a << " " << b;
    }
  }
  const std::string run(500, '[');
  KeyDecoder decoder(true);
  const std::string bytes = "\x1b" + run;
  decoder.Feed(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  while (decoder.Next(1'000'000)) {
  }
  EXPECT_TRUE(decoder.empty());
}

}  // namespace
}  // namespace term
