// The calculator with too little heap for the saved screen: at every heap
// size below the first one that holds the whole screen it runs, moves and
// computes, leaves its picture behind with the cursor in the normal shape,
// and ends with 0; from that size on it puts the host's screen back. CALC.COM
// on the emulated CPU, on a machine whose DOS has memory for exactly that
// heap (in whole paragraphs), does the same at every size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/calc_main.h"
#include "sim/scenario.h"
#include "testing/calc_host.h"
#include "testing/com_runs.h"
#include "testing/dump_if_failed.h"
#include "testing/screen_text.h"
#include "testing/screens.h"
#include "testing/test_names.h"

namespace reliability {
namespace {

constexpr const char* kKeys =
    "12+3={F5}{Right}{Down}{Down}{Enter}M+D4x{F5}{Left}{Enter}{Snap}{Esc}";

sim::Scenario HeapScenario(size_t heap_bytes, int rows) {
  sim::Scenario s;
  s.keys = sim::Keys(kKeys);
  testlib::CalcHost host;
  host.rows = rows;
  s.machine = testlib::MachineOf(host);
  s.heap_bytes = heap_bytes;
  return s;
}

// The calculator ends at column 28, row 6 (the lowest); its display is columns 31 to 45 of row 8.
constexpr int kEndX = 28;
constexpr int kEndY = 6;
std::string Display(const sim::Screen& screen) {
  return testlib::Chars(screen, kEndY + 2, kEndX + 3, kEndX + 17);
}

struct HeapRange {
  int rows;
  size_t first;  // heap sizes first..last
  size_t last;
};

void PrintTo(const HeapRange& r, std::ostream* os) {
  *os << r.rows << " rows, " << r.first << " to " << r.last << " bytes";
}

class HeapLimit : public testing::TestWithParam<HeapRange> {};

TEST_P(HeapLimit, RunsAndEndsWithZero) {
  const HeapRange range = GetParam();
  testlib::ComRuns calc_com("CALC.COM");
  ASSERT_TRUE(calc_com.found()) << "missing " << calc_com.path();
  const size_t screen_bytes = static_cast<size_t>(range.rows) * 160;
  for (size_t bytes = range.first; bytes <= range.last; ++bytes) {
    SCOPED_TRACE(testing::Message() << bytes << " bytes of heap");
    const sim::Scenario s = HeapScenario(bytes, range.rows);
    const sim::Outcome out = testlib::RunScenario(&calc::Main, s);
    {
      SCOPED_TRACE("CALC.COM");
      testlib::ExpectSameOutcome(out, calc_com.Run(s));
      if (testing::Test::HasFailure()) return;
    }
    ASSERT_TRUE(out.exited());
    ASSERT_EQ(out.result.exit_code, 0);
    ASSERT_EQ(out.snapshots.size(), 1u);
    ASSERT_EQ(Display(out.snapshots[0]), "        15.0000");
    if (bytes < screen_bytes) {
      // The picture stays where it was last drawn, with the earlier one under it.
      ASSERT_EQ(out.screen.Char(kEndX - 1, kEndY - 1), testlib::kDoubleTopLeft);
      ASSERT_EQ(Display(out.screen), "        15.0000");
      ASSERT_NE(out.screen.cells, s.machine.screen);
      ASSERT_TRUE(out.screen.cursor_visible);
      ASSERT_EQ(out.screen.cursor_start, 6);
      ASSERT_EQ(out.screen.cursor_end, 7);
    } else {
      ASSERT_EQ(out.screen.cells, s.machine.screen);
      ASSERT_EQ(out.screen.cursor_col, 9);
      ASSERT_EQ(out.screen.cursor_row, 19);
      ASSERT_EQ(out.screen.cursor_start, 4);
      ASSERT_EQ(out.screen.cursor_end, 9);
    }
  }
}

// Every size from 0 to the first that holds a 25-row screen (4,000 bytes),
// in slices; and the sizes around the bound of taller screens.
INSTANTIATE_TEST_SUITE_P(Sizes, HeapLimit,
                         testing::Values(HeapRange{25, 0, 499}, HeapRange{25, 500, 999},
                                         HeapRange{25, 1000, 1499}, HeapRange{25, 1500, 1999},
                                         HeapRange{25, 2000, 2499}, HeapRange{25, 2500, 2999},
                                         HeapRange{25, 3000, 3499}, HeapRange{25, 3500, 4000},
                                         HeapRange{43, 6870, 6890}, HeapRange{50, 7990, 8010}),
                         testlib::PrintedName());

}  // namespace
}  // namespace reliability
