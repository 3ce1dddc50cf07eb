/*
 * Runs one small program that prints three lines to LPT1 on a simulated printer, then checks which
 * bytes came out, in how many writes, and which error the stream kept. Each test picks the
 * printer's mode and the number of bytes it takes before failing. The stream is local to the
 * program, so its error code reaches the tests through a global that the program sets just before
 * it halts.
 */
#include "runtime/text_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/scenario.h"

namespace runtime {
namespace {

uint16_t g_error = 0;

sim::Outcome Print(sim::PrinterMode mode, size_t fail_after, sim::ProgramMain program) {
  sim::Scenario s;
  s.printer = mode;
  s.printer_fail_after = fail_after;
  return sim::RunScenario(program, s);
}

void ThreeLines(RunTime& rt) {
  rt.Start();
  TextStream out(rt);
  out.Assign("LPT1");
  out.Rewrite();
  out.WriteLine("first");
  out.Write("sec");
  out.Write("ond");
  out.WriteLine();
  out.WriteLine(std::string(200, '#'));
  g_error = out.error_code();
  rt.Halt(0);
}

TEST(TextStream, EachLineOfADeviceIsOneWrite) {
  const sim::Outcome o = Print(sim::PrinterMode::kReady, 0, &ThreeLines);
  const std::string printed(o.printed.begin(), o.printed.end());
  EXPECT_EQ(printed, "first\r\nsecond\r\n" + std::string(200, '#') + "\r\n");
  // Two short lines, then the long one in a full buffer and its rest.
  EXPECT_EQ(o.printer_writes, 4);
  EXPECT_EQ(g_error, 0);
}

TEST(TextStream, TheFirstErrorStopsEveryLaterWrite) {
  struct Case {
    sim::PrinterMode mode;
    size_t fail_after;
    uint16_t error;
    size_t printed;
    int writes;  // the failing write is the last one
  };
  // With their CR LF the lines are 7, 8 and 202 bytes long. A failure after 10 bytes lets out the
  // first line and 3 bytes of the second, in two writes; one after 20 lets out both short lines
  // and 5 bytes of the third write.
  for (const Case c : {Case{sim::PrinterMode::kPaperOut, 0, 159, 0, 1},
                       Case{sim::PrinterMode::kOffline, 7, 152, 7, 2},
                       Case{sim::PrinterMode::kFault, 10, 160, 10, 2},
                       Case{sim::PrinterMode::kGeneralFailure, 20, 162, 20, 3}}) {
    g_error = 0;
    const sim::Outcome o = Print(c.mode, c.fail_after, &ThreeLines);
    EXPECT_EQ(g_error, c.error);
    EXPECT_EQ(o.printed.size(), c.printed);
    EXPECT_EQ(o.printer_writes, c.writes);
  }
}

TEST(TextStream, AFailedOpenKeepsItsErrorAndPrintsNothing) {
  g_error = 0;
  const sim::Outcome o = Print(sim::PrinterMode::kAbsent, 0, &ThreeLines);
  EXPECT_EQ(g_error, sim::ScriptedPrinter::kAbsentError);
  EXPECT_TRUE(o.printed.empty());
  EXPECT_EQ(o.printer_writes, 0);
}

}  // namespace
}  // namespace runtime
