/*
 * Checks how a paper is recognised by name and which of several sources decides the paper to print
 * on. PaperNamed turns text into an optional Paper, and ChoosePaper takes that result with the
 * system's and the locale's settings and reports both the paper and where it came from.
 */
#include "paper/paper_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace paper {
namespace {

// Case and surrounding white space are ignored, but the rest must match whole, and the result
// carries the canonical spelling. Sizes are in points, 72 to the inch: 210 mm / 25.4 * 72 =
// 595.28.
TEST(PaperSize, NamesAsTheSystemWritesThem) {
  struct Case {
    const char* name;
    const char* paper;  // nullptr: none
    double width_pt;
    double height_pt;
  };
  const Case kCases[] = {
      {"a4", "A4", 595.28, 841.89},
      {"A4", "A4", 595.28, 841.89},
      {" Letter\n", "Letter", 612, 792},
      {"legal", "Legal", 612, 1008},
      {"a5", nullptr, 0, 0},
      {"", nullptr, 0, 0},
      {"letterx", nullptr, 0, 0},
  };
  for (const Case& c : kCases) {
    const std::optional<Paper> paper = PaperNamed(c.name);
    ASSERT_EQ(paper.has_value(), c.paper != nullptr) << c.name;
    if (!paper) continue;
    EXPECT_EQ(paper->name, c.paper);
    EXPECT_NEAR(paper->width_pt, c.width_pt, 0.01);
    EXPECT_NEAR(paper->height_pt, c.height_pt, 0.01);
  }
  EXPECT_EQ(PaperNames(), "a4, letter or legal");
}

TEST(PaperSize, TheUsersChoiceThenTheSystemsThenTheLocalesThenA4) {
  using MM = std::pair<int, int>;
  struct Case {
    const char* named;  // QUILLA_PAPER, or nullptr
    std::optional<std::string> papersize_file;
    std::optional<MM> locale_mm;
    const char* paper;
    const char* source;
  };
  // Locale sizes are whole millimetres, so 216 by 279 has to match Letter's 215.9 by 279.4. A
  // source that names no usable paper passes the choice on.
  const Case kCases[] = {
      {"legal", "a4\n", MM{216, 279}, "Legal", "QUILLA_PAPER"},
      {nullptr, "# the system's paper\n\nletter\n", MM{210, 297}, "Letter", "/etc/papersize"},
      {nullptr, "a5\n", MM{216, 279}, "Letter", "LC_PAPER"},  // a paper too small for the form
      {nullptr, std::nullopt, MM{216, 279}, "Letter", "LC_PAPER"},
      {nullptr, std::nullopt, MM{210, 297}, "A4", "LC_PAPER"},
      {nullptr, std::nullopt, MM{148, 210}, "A4", "the default"},
      {nullptr, "", std::nullopt, "A4", "the default"},
  };
  for (const Case& c : kCases) {
    const std::optional<Paper> named = c.named ? PaperNamed(c.named) : std::nullopt;
    const PaperChoice choice = ChoosePaper(named, PaperSources{c.papersize_file, c.locale_mm});
    EXPECT_EQ(choice.paper.name, c.paper) << c.source;
    EXPECT_EQ(choice.source, c.source);
  }
}

}  // namespace
}  // namespace paper
