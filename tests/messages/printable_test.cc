/*
 * Checks how text is made fit for a terminal: control bytes and malformed UTF-8 become escapes,
 * well-formed printable characters stay, and long text is cut to a width. The excerpt and name
 * cases count that width in escaped output, not input bytes, and an excerpt also reports the
 * column its input offset landed on.
 */
#include "messages/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace messages {
namespace {

TEST(Printable, EscapesWhatATerminalWouldObey) {
  // Literals are split after \x9b because a hex escape would swallow the 2 that follows; the NUL
  // row gives its length since a plain C string would end there.
  const struct {
    std::string in;
    std::string shown;
  } cases[] = {
      {"LPT1.PRN", "LPT1.PRN"},
      {"a\x1b]0;owned\x07z", "a\\x1b]0;owned\\x07z"},
      {"two\nlines\r\tx", "two\\nlines\\r\\tx"},
      {"back\\slash", "back\\\\slash"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"caf\xc3\xa9 \xc2\xbd \xe4\xb8\xad", "caf\xc3\xa9 \xc2\xbd \xe4\xb8\xad"},  // é ½ 中 stay
      {"\xc2\x9b"
       "2J",
       "\\u009b2J"},  // C1 CSI, well formed
      {"\x9b"
       "2J",
       "\\x9b2J"},                                   // a lone continuation byte
      {"\xc3", "\\xc3"},                             // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.in), c.shown) << c.shown;
}

TEST(Excerpt, ShowsTheFaultWithinTheWidth) {
  std::string long_text(100000, 'a');
  // The only brace, so finding it at the caret proves the offset was followed: three dots and 17
  // letters put it at column 20.
  long_text[50000] = '{';
  size_t caret = 0;
  const std::string shown = Excerpt(long_text, 50000, 60, &caret);
  EXPECT_LE(shown.size(), 60u);
  EXPECT_EQ(shown.substr(0, 3), "...");
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  EXPECT_EQ(shown[caret], '{');
  EXPECT_EQ(caret, 20u);
}

TEST(Excerpt, ShortTextIsShownWhole) {
  // Starts at a wrong value, so a caret left unset fails.
  size_t caret = 99;
  EXPECT_EQ(Excerpt("12+{Bogus}", 3, 60, &caret), "12+{Bogus}");
  EXPECT_EQ(caret, 3u);
  EXPECT_EQ(Excerpt("12+", 3, 60, &caret), "12+");
  EXPECT_EQ(caret, 3u);  // the end of the text
}

TEST(Excerpt, EscapesCountTheirSpellingAndStayWhole) {
  const std::string text(200, '\x1b');
  size_t caret = 0;
  // Each ESC takes four columns, so at most eight fit between the two "..." marks: 6 + 8 * 4 = 38.
  const std::string shown = Excerpt(text, 100, 40, &caret);
  EXPECT_LE(shown.size(), 40u);
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  EXPECT_EQ(shown.substr(caret, 4), "\\x1b");
  // No escape is cut in the middle: after the leading "...", whole escapes.
  EXPECT_EQ((shown.size() - 6) % 4, 0u);
}

TEST(Name, IsShownSafelyAndCutToItsWidth) {
  EXPECT_EQ(Name("keys.txt"), "keys.txt");
  EXPECT_EQ(Name("a\x1b[2Jb"), "a\\x1b[2Jb");
  const std::string shown = Name(std::string(5000, 'd') + "\n", 60);
  EXPECT_EQ(shown, std::string(57, 'd') + "...");
}

}  // namespace
}  // namespace messages
