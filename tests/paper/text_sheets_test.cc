/*
 * Checks how a stream of printer bytes becomes sheets of positioned text runs. LinesPerSheet turns
 * a paper's height into a line count, and TextSheets uses that count to break sheets while
 * following control codes. Describe flattens the result into one string, so a table of cases can
 * compare whole layouts.
 */
#include "paper/text_sheets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orderform/order_form.h"
#include "testing/expected_form.h"

namespace paper {
namespace {

// Going through std::string keeps zero bytes, and a character such as \xb0 arrives as the byte
// B0h.
std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// "L2C4 'Order'" for each run, sheets apart by " | ".
std::string Describe(const std::vector<Sheet>& sheets) {
  // No sheets give an empty string, while a blank sheet gives "sheet", so the two stay distinct.
  std::string text;
  for (size_t s = 0; s < sheets.size(); ++s) {
    if (s > 0) text += " | ";
    text += "sheet";
    for (const PrintedRun& run : sheets[s].runs) {
      std::string run_text;
      // Characters beyond ASCII all become '*', so this text shows their position and number but
      // not which they are.
      for (char32_t ch : run.text) run_text += ch < 0x80 ? static_cast<char>(ch) : '*';
      text += " L" + std::to_string(run.line) + "C" + std::to_string(run.column) + " '" + run_text +
              "'";
    }
  }
  return text;
}

TEST(TextSheets, TheFormIsOneSheetWithItsLinesWhereTheyWerePrinted) {
  const std::vector<uint8_t> form = testlib::ExpectedDocument(orderform::BuildVendorSettings());
  for (const Paper& paper : {*PaperNamed("a4"), *PaperNamed("letter")}) {
    SCOPED_TRACE(paper.name);
    const std::vector<Sheet> sheets = TextSheets(form, LinesPerSheet(paper));
    ASSERT_EQ(sheets.size(), 1u);  // the line end after the form feed makes none
    const std::vector<PrintedRun>& runs = sheets[0].runs;
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[0], (PrintedRun{2, 4, U"Order"}));
    EXPECT_EQ(runs[1], (PrintedRun{2, 10, U"Form"}));
    EXPECT_EQ(runs[2], (PrintedRun{2, 15, U"KVF-1"}));
    EXPECT_EQ(runs.back(), (PrintedRun{52, 48, U"U"}));  // "T H A N K   Y O U" ends in column 49
  }
}

TEST(TextSheets, LinesPerSheetAreTheSixthsOfAnInchThePaperHolds) {
  EXPECT_EQ(LinesPerSheet(*PaperNamed("a4")), 70);
  EXPECT_EQ(LinesPerSheet(*PaperNamed("letter")), 66);
  EXPECT_EQ(LinesPerSheet(*PaperNamed("legal")), 84);
}

TEST(TextSheets, ControlCodesMoveAsOnAPrinter) {
  struct Case {
    const char* name;
    std::string bytes;
    int lines_per_sheet;
    std::string sheets;
  };
  // The case with a zero byte passes its length, 5, because a plain literal would end at that
  // byte.
  const Case kCases[] = {
      {"nothing", "", 66, ""},
      {"only paper movement", "\r\n  \r\n", 66, ""},
      {"a line end after the last form feed", "A\r\n\f\r\n", 66, "sheet L0C0 'A'"},
      {"blanks after the last form feed", "A\f  \r\n\r\n", 66, "sheet L0C0 'A'"},
      {"text after the last form feed", "A\f\r\nB", 66, "sheet L0C0 'A' | sheet L1C0 'B'"},
      {"a form feed on a blank sheet", "A\f\f", 66, "sheet L0C0 'A' | sheet"},
      {"a lone form feed", "\f", 66, "sheet"},
      {"blanks part runs", "ab cd", 66, "sheet L0C0 'ab' L0C3 'cd'"},
      {"a carriage return overprints", "ab\r__", 66, "sheet L0C0 'ab' L0C0 '__'"},
      {"a line feed returns the head too", "ab\ncd", 66, "sheet L0C0 'ab' L1C0 'cd'"},
      {"a tab goes to the next eighth column", "a\tb\tc", 66, "sheet L0C0 'a' L0C8 'b' L0C16 'c'"},
      {"a backspace goes back", "ab\b_", 66, "sheet L0C0 'ab' L0C1 '_'"},
      {"other control codes print nothing", std::string("a\a\x1b\0b", 5), 66, "sheet L0C0 'ab'"},
      {"column 81 is the next line's first", std::string(80, 'x') + "yz", 66,
       "sheet L0C0 '" + std::string(80, 'x') + "' L1C0 'yz'"},
      {"a line past the sheet's last starts the next", "1\r\n2\r\n3", 2,
       "sheet L0C0 '1' L1C0 '2' | sheet L0C0 '3'"},
      {"code page 437 above 7Fh", "\xb0\xdb", 66, "sheet L0C0 '**'"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Describe(TextSheets(Bytes(c.bytes), c.lines_per_sheet)), c.sheets) << c.name;
  }
  // Looks at the actual characters, which Describe hides: B0h is the light shade and DBh the full
  // block.
  const std::vector<Sheet> shades = TextSheets(Bytes("\xb0\xdb"), 66);
  EXPECT_EQ(shades[0].runs[0].text, U"\u2591\u2588");
}

}  // namespace
}  // namespace paper
