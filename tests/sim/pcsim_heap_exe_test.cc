// pcsim --heap N --exe FILE: the DOS executable gets a heap of N bytes (in
// whole paragraphs) from a machine whose DOS has just that much memory.
#include <gtest/gtest.h>

#include <string>

#include "apps/pcsim_options.h"
#include "emu/com_scenario.h"
#include "testing/screens.h"

namespace sim {
namespace {

using testlib::kDoubleTopLeft;

TEST(PcsimOptions, HeapSetsTheMemoryOfADosExecutable) {
  const std::string calc_com = std::string(QA_DOS_DIR) + "/CALC.COM";
  const auto image = emu::ReadImage(calc_com);
  ASSERT_TRUE(image.ok) << image.error;
  struct Case {
    const char* heap;
    bool restored;  // the saved screen (4,000 bytes) fits, so Esc puts it back
  };
  for (const Case c : {Case{"3999", false}, Case{"4000", true}, Case{"65536", true}}) {
    const apps::PcsimParse p =
        apps::ParsePcsimOptions({"--heap", c.heap, "--exe", calc_com, "--keys", "{Esc}", "/QX"});
    ASSERT_TRUE(p.ok) << p.error;
    const Outcome out = emu::RunComScenario(image.bytes, p.options.scenario);
    ASSERT_TRUE(out.exited()) << c.heap;
    EXPECT_EQ(out.result.exit_code, 0) << c.heap;
    // The calculator's top-left corner at column 28, row 5, or the blank screen back.
    EXPECT_EQ(out.screen.Char(27, 4), c.restored ? ' ' : kDoubleTopLeft) << c.heap;
  }
}

}  // namespace
}  // namespace sim
