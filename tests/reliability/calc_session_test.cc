// The guarded calculator session that the fuzzer and the soak run: a few
// streams through it, with and without a mouse, and the exit codes it
// expects after Esc and after Ctrl-Break.
#include "testing/calc_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_names.h"

namespace reliability {
namespace {

using testlib::CalcHost;
using testlib::CalcSessionResult;
using testlib::EventsOf;
using testlib::RunCalcSession;

struct StreamCase {
  const char* keys;
  int exit_code;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.keys;
}

class CalcSession : public testing::TestWithParam<StreamCase> {};

TEST_P(CalcSession, KeepsEveryPromise) {
  for (bool mouse : {false, true}) {
    CalcHost host;
    host.mouse = mouse;
    const CalcSessionResult out = RunCalcSession(EventsOf(GetParam().keys), host);
    EXPECT_EQ(out.fault, "") << (mouse ? "with" : "without") << " a mouse";
    EXPECT_EQ(out.result.exit_code, GetParam().exit_code);
    EXPECT_GT(out.screens_checked, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CalcSession,
    testing::Values(StreamCase{"", 0}, StreamCase{"12+3=", 0},
                    // A memory value long enough to run on past the frame, then moves.
                    StreamCase{"99999999999999*99999999999999=M+{F5}{Right}{Right}{Down}{Enter}",
                               0},
                    // The longest memory text, then Ctrl-Break in the memory prompt: "^C"
                    // right behind it, at home and wrapped round from the far right.
                    StreamCase{"999999999999999*999999999999999*99999999=M-M{Ctrl-Break}", 255},
                    StreamCase{"{F5}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}"
                               "{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}"
                               "{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}"
                               "{Right}{Right}{Right}{Right}{Down}{Enter}999999999999999*"
                               "999999999999999*99999999=M-M{Ctrl-Break}",
                               255},
                    StreamCase{"M", 0}, StreamCase{"D", 0}, StreamCase{"{F5}{Esc}{Up}", 0},
                    StreamCase{"12{Ctrl-Break}", 255}, StreamCase{"M{Ctrl-Break}", 255},
                    StreamCase{"{F5}{Left}{Ctrl-Break}", 255},
                    StreamCase{"{Mouse:Left}{Mouse:RightButton}5", 0}),
    testlib::PrintedName());

TEST(CalcSession, EndsAtTheFirstEscOfTheKeyLoop) {
  const CalcSessionResult out = RunCalcSession(EventsOf("1{Esc}{Ctrl-Break}2"), CalcHost{});
  EXPECT_EQ(out.fault, "");
  EXPECT_EQ(out.result.exit_code, 0);
  EXPECT_EQ(out.events_released, 2u);
}

}  // namespace
}  // namespace reliability
