/*
 * Checks how bytes from the machine become text for the host: CR LF turns into LF for every host,
 * but high bytes become UTF-8 glyphs only where the host takes them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/cp437.h"

namespace pc::cp437 {
namespace {

std::string Text(const std::string& bytes, bool utf8 = true) {
  const std::vector<uint8_t> raw(bytes.begin(), bytes.end());
  return HostText(raw, utf8);
}

TEST(HostText, LinesEndInLineFeedsAndHighBytesShowTheirGlyphs) {
  EXPECT_EQ(Text("Runtime error 159\r\n"), "Runtime error 159\n");
  // The form feed stays a control byte and does not turn into a glyph.
  EXPECT_EQ(Text("a\r\n\r\nb\x0C\r\n"), "a\n\nb\x0C\n");
  EXPECT_EQ(Text("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");  // ╔═╗
  EXPECT_EQ(Text("a\rb\n\r"), "a\rb\n\r");  // only CR LF together is a line end
  EXPECT_EQ(Text(""), "");
}

TEST(HostText, AHostWithoutUtf8GetsTheBytesAsTheyAre) {
  EXPECT_EQ(Text("^C\r\n\xC9\xCD", false), "^C\n\xC9\xCD");
}

}  // namespace
}  // namespace pc::cp437
