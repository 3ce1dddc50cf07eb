// The order program against a failing printer: each kind of fault at every
// byte of every line, and no printer at all. The program stops right after
// the line whose write fails: the bytes the printer took are exactly the
// document up to the fault and nothing of a later line, the report names the
// code and the line, the exit code is the code, and the cursor stays hidden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orderform/order_form.h"
#include "orderform/orderform_main.h"
#include "sim/scenario.h"
#include "testing/dump_if_failed.h"
#include "testing/expected_form.h"
#include "testing/orderform_session.h"
#include "testing/test_names.h"

namespace reliability {
namespace {

struct Fault {
  sim::PrinterMode mode;
  int code;  // 150 + the DOS critical-error code
  const char* name;
};

// clang-format off
constexpr Fault kFaults[] = {
    {sim::PrinterMode::kOffline,        152, "not ready"},
    {sim::PrinterMode::kPaperOut,       159, "out of paper"},
    {sim::PrinterMode::kFault,          160, "write fault"},
    {sim::PrinterMode::kGeneralFailure, 162, "general failure"},
};
// clang-format on

struct FaultAtLine {
  Fault fault;
  int line;  // 1..54
};

void PrintTo(const FaultAtLine& c, std::ostream* os) {
  *os << c.fault.name << " in line " << c.line;
}

std::vector<FaultAtLine> AllFaultsAtAllLines() {
  std::vector<FaultAtLine> cases;
  for (const Fault& f : kFaults) {
    for (int line = 1; line <= orderform::kFormLines; ++line) cases.push_back({f, line});
  }
  return cases;
}

class PrinterFault : public testing::TestWithParam<FaultAtLine> {};

// The printer takes `offset` bytes of the line, 0 to all but the last, and
// fails on the rest.
TEST_P(PrinterFault, AtEveryByteOfTheLine) {
  const FaultAtLine c = GetParam();
  const orderform::VendorSettings vendor = orderform::BuildVendorSettings();
  const std::vector<uint8_t> document = testlib::ExpectedDocument(vendor);
  size_t line_start = 0;
  for (int n = 1; n < c.line; ++n) line_start += testlib::ExpectedLine(n, vendor).size() + 2;
  const size_t line_bytes = testlib::ExpectedLine(c.line, vendor).size() + 2;
  for (size_t offset = 0; offset < line_bytes; ++offset) {
    SCOPED_TRACE(testing::Message() << "after " << offset << " bytes of the line");
    sim::Scenario scenario;
    scenario.keys = sim::Keys(" ");
    scenario.printer = c.fault.mode;
    scenario.printer_fail_after = line_start + offset;
    const sim::Outcome out = testlib::RunScenario(&orderform::Main, scenario);
    ASSERT_TRUE(out.exited());
    ASSERT_EQ(out.result.exit_code, c.fault.code);
    ASSERT_EQ(out.console, testlib::OrderReport(c.fault.code, c.line));
    ASSERT_EQ(out.printed,
              std::vector<uint8_t>(document.begin(),
                                   document.begin() + static_cast<ptrdiff_t>(line_start + offset)));
    ASSERT_FALSE(out.screen.cursor_visible);
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, PrinterFault, testing::ValuesIn(AllFaultsAtAllLines()),
                         testlib::PrintedName());

// Without a printer the prompt and the key wait run as usual; the first line
// finds the create's error: nothing is written, report and exit code 5.
struct AbsentCase {
  const char* keys;
};

void PrintTo(const AbsentCase& c, std::ostream* os) {
  *os << c.keys;
}

class PrinterAbsent : public testing::TestWithParam<AbsentCase> {};

TEST_P(PrinterAbsent, ReportsTheOpenErrorAfterTheFirstLine) {
  sim::Scenario scenario;
  scenario.keys = sim::Keys(GetParam().keys);
  scenario.printer = sim::PrinterMode::kAbsent;
  const sim::Outcome out = testlib::RunScenario(&orderform::Main, scenario);
  ASSERT_TRUE(out.exited());
  EXPECT_EQ(out.result.exit_code, sim::ScriptedPrinter::kAbsentError);
  EXPECT_EQ(out.console, testlib::OrderReport(sim::ScriptedPrinter::kAbsentError, 1));
  EXPECT_TRUE(out.printed.empty());
  EXPECT_EQ(out.printer_writes, 0);
  EXPECT_FALSE(out.screen.cursor_visible);
}

INSTANTIATE_TEST_SUITE_P(Keys, PrinterAbsent,
                         testing::Values(AbsentCase{" "}, AbsentCase{"{F1}"}, AbsentCase{"{Esc}"},
                                         AbsentCase{"{Mouse:Left}{Enter}"},
                                         AbsentCase{"{Wait:2000}x"}),
                         testlib::PrintedName());

}  // namespace
}  // namespace reliability
