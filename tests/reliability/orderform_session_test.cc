// The order program's checked session that its fuzzer runs: fixed streams
// and printers through it, and every heap size around the prompt window's
// buffer.
#include "testing/orderform_session.h"

#include <gtest/gtest.h>

#include <vector>

#include "orderform/orderform_main.h"
#include "sim/scenario.h"
#include "testing/com_runs.h"
#include "testing/dump_if_failed.h"
#include "testing/test_names.h"

namespace reliability {
namespace {

using testlib::ComRuns;
using testlib::EventsOf;
using testlib::kOutOfMemory;
using testlib::OrderHost;
using testlib::OrderSessionResult;
using testlib::RunOrderSession;

struct OrderCase {
  const char* keys;
  sim::PrinterMode printer;
  size_t fail_after;
  int exit_code;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  constexpr const char* kModes[] = {"ready",     "absent", "offline",
                                    "paper out", "fault",  "general failure"};
  *os << c.keys << ", printer " << kModes[static_cast<int>(c.printer)] << " after " << c.fail_after;
}

class OrderSession : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderSession, KeepsEveryPromise) {
  OrderHost host;
  host.printer = GetParam().printer;
  host.printer_fail_after = GetParam().fail_after;
  const OrderSessionResult out = RunOrderSession(EventsOf(GetParam().keys), host);
  EXPECT_EQ(out.fault, "");
  EXPECT_EQ(out.result.exit_code, GetParam().exit_code);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, OrderSession,
    testing::Values(OrderCase{"", sim::PrinterMode::kReady, 0, 0},
                    OrderCase{"{Mouse:Left}{CapsLock}{F1}", sim::PrinterMode::kReady, 0, 0},
                    OrderCase{"x", sim::PrinterMode::kPaperOut, 100, 159},
                    OrderCase{"", sim::PrinterMode::kAbsent, 0, 5},
                    // Ctrl-Break ends the wait as a key; the raw printer never asks DOS
                    // about the break, so the form is printed.
                    OrderCase{"{Ctrl-Break}", sim::PrinterMode::kReady, 0, 0},
                    OrderCase{"{Ctrl-C}", sim::PrinterMode::kReady, 0, 0},
                    OrderCase{"{Ctrl-Break}", sim::PrinterMode::kOffline, 5, 152}),
    testlib::PrintedName());

constexpr size_t kWindowBytes = 528;

// Below the 528 bytes of the prompt window's saved cells the run time's
// out-of-memory report ends the run before anything is printed; from there on
// the form is printed.
TEST(OrderHeap, EverySizeUpToTheWindowsBuffer) {
  for (size_t bytes = 0; bytes <= kWindowBytes + 16; ++bytes) {
    OrderHost host;
    host.heap_bytes = bytes;
    const OrderSessionResult out = RunOrderSession({}, host);
    ASSERT_EQ(out.fault, "") << bytes << " bytes";
    ASSERT_EQ(out.result.exit_code, bytes < kWindowBytes ? kOutOfMemory : 0) << bytes << " bytes";
  }
}

// ORDERFRM.COM on the emulated CPU, on a machine whose DOS has memory for
// exactly that heap (in whole paragraphs), does at every size what the
// native program does: the report and 203 below the window's buffer, the
// whole form from there on.
TEST(OrderHeap, TheDosExecutableDoesTheSameAtEverySize) {
  ComRuns orderfrm_com("ORDERFRM.COM");
  ASSERT_TRUE(orderfrm_com.found()) << "missing " << orderfrm_com.path();
  for (size_t bytes = 0; bytes <= kWindowBytes + 16; ++bytes) {
    SCOPED_TRACE(testing::Message() << bytes << " bytes of heap");
    sim::Scenario s;
    s.keys = sim::Keys(" ");
    s.heap_bytes = bytes;
    const sim::Outcome native = testlib::RunScenario(&orderform::Main, s);
    ASSERT_EQ(native.result.exit_code, bytes < kWindowBytes ? kOutOfMemory : 0);
    testlib::ExpectSameOutcome(native, orderfrm_com.Run(s));
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace reliability
