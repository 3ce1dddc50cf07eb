/*
 * Checks two ends of a simulated run: the options that set up its scenario and the JSON report
 * made from its outcome. The report tests go from the small formatters up to a whole run, whose
 * program leaves a known trace on the screen, the speaker and the clock. The option tests feed
 * argument lists to the parser and compare the scenario it fills in, or only ask for a refusal
 * with a message.
 */
#include "sim/report.h"

#include <gtest/gtest.h>

#include "apps/pcsim_options.h"

namespace sim {
namespace {

// The argument is in microseconds. 150,000 divides evenly and prints as 150, while 1,500 and 7
// keep three decimals, as 1.500 and 0.007.
TEST(Report, MillisecondsAreWholeWhenExact) {
  EXPECT_EQ(Milliseconds(0), "0");
  EXPECT_EQ(Milliseconds(150'000), "150");
  EXPECT_EQ(Milliseconds(1'500), "1.500");
  EXPECT_EQ(Milliseconds(7), "0.007");
}

TEST(Report, StringsAreEscaped) {
  EXPECT_EQ(JsonString("a\"b\\c\r\n\x01"), "\"a\\\"b\\\\c\\r\\n\\u0001\"");
  EXPECT_EQ(JsonString("╔═"), "\"╔═\"");
}

TEST(Report, AnOutcomeHasEveryField) {
  Scenario s;
  // The snapshot comes before the x, so it is taken on the way to the first key. The x answers the
  // first ReadKey and leaves nothing for the second, which is why the report has waiting true and
  // a null exit code.
  s.keys = Keys("{Snap}x");
  const Outcome o = RunScenario(
      [](runtime::RunTime& rt) {
        rt.Start();
        rt.set_text_attr(0x4E);
        rt.Write("\x01Hi");
        rt.Sound(800);
        rt.Delay(150);
        rt.NoSound();
        rt.ReadKey();
        rt.ReadKey();  // no more keys: the run waits
      },
      s);
  const std::string json = OutcomeJson("demo", o);
  // Three characters from the top-left corner put the cursor at column 4, row 1, counted from 1.
  // The sound starts at 0 and lasts for the 150 ms delay, which is also all the time that passes.
  // Character 01h shows up in the text as a smiling face.
  for (const char* field :
       {"\"program\": \"demo\"", "\"exit_code\": null", "\"waiting\": true",
        "\"time_limit\": false", "\"mode\": 3", "\"rows\": 25", "\"text\": [", "\"attr\": [",
        "\"cursor\": {\"col\": 4, \"row\": 1", "\"visible\": true", "\"text_attr\": \"4E\"",
        "\"speaker\": [{\"start_ms\": 0, \"freq_hz\": 800, \"duration_ms\": 150}]",
        "\"printer\": \"\"", "\"console\": \"\"", "\"snapshots\": [", "\"elapsed_ms\": 150",
        "\"☺Hi  "}) {
    EXPECT_NE(json.find(field), std::string::npos) << field << "\n" << json.substr(0, 400);
  }
  ASSERT_EQ(o.snapshots.size(), 1u);
  // Two hex digits per cell: the three written cells have attribute 4E, and the fourth still has
  // 07.
  EXPECT_EQ(o.screen.RowAttrs(0).substr(0, 8), "4E4E4E07");
}

TEST(PcsimOptions, GoodOptionsSetUpTheScenario) {
  const apps::PcsimParse p = apps::ParsePcsimOptions({"--keys",
                                                      "12",
                                                      "--keys",
                                                      "{Enter}",
                                                      "--mode",
                                                      "13h",
                                                      "--rows",
                                                      "50",
                                                      "--cursor",
                                                      "5,7",
                                                      "--cursor-shape",
                                                      "0,13",
                                                      "--heap",
                                                      "3999",
                                                      "--mouse",
                                                      "--path",
                                                      "C:\\VORNIK.EXE",
                                                      "--clock",
                                                      "2027-03-05 13:04:09",
                                                      "--flags",
                                                      "E0",
                                                      "--printer",
                                                      "paperout",
                                                      "--printer-fail-after",
                                                      "10",
                                                      "--max-ms",
                                                      "500",
                                                      "calc",
                                                      "/QX",
                                                      "more"});
  ASSERT_TRUE(p.ok) << p.error;
  const Scenario& s = p.options.scenario;
  EXPECT_EQ(p.options.program, "calc");
  // A second --keys adds to the first: two digits and {Enter} make three steps.
  EXPECT_EQ(s.keys.size(), 3u);
  EXPECT_EQ(s.machine.video_mode, 0x13);
  EXPECT_EQ(s.machine.rows, 50);
  EXPECT_EQ(s.machine.cursor_col, 5);
  EXPECT_EQ(s.machine.cursor_row, 7);
  EXPECT_TRUE(s.machine.cursor_shape_given);
  EXPECT_EQ(s.machine.cursor_end, 13);
  // The size is kept as given here, without rounding to paragraphs.
  EXPECT_EQ(s.heap_bytes, 3999u);
  EXPECT_TRUE(s.machine.mouse_installed);
  EXPECT_EQ(s.machine.program_path, "C:\\VORNIK.EXE");
  EXPECT_EQ(s.clock.hour, 13);
  EXPECT_EQ(s.machine.keyboard_flags, 0xE0);
  EXPECT_EQ(s.printer, PrinterMode::kPaperOut);
  EXPECT_EQ(s.printer_fail_after, 10u);
  // The option is in milliseconds and the machine's limit in microseconds.
  EXPECT_EQ(s.machine.max_us, 500'000u);
  const std::string tail(s.machine.command_tail.begin(), s.machine.command_tail.end());
  // What follows the program name belongs to the program, even with a leading slash or dash. Each
  // argument gets a space in front, so the tail starts with one, as DOS passes it.
  EXPECT_EQ(tail, " /QX more");
}

// Each row has one fault, such as no program, an option without its value, a column of 0 (they
// count from 1), a month 13, or flags wider than a byte. The last row is a command tail longer
// than DOS has room for.
TEST(PcsimOptions, BadOptionsAreRefusedWithAMessage) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--mode"},
      {"--mode", "20", "calc"},
      {"--rows", "24", "calc"},
      {"--cursor", "0,1", "calc"},
      {"--cursor", "12", "calc"},
      {"--heap", "-1", "calc"},
      {"--clock", "2026-13-01 00:00:00", "calc"},
      {"--clock", "yesterday", "calc"},
      {"--flags", "1FF", "calc"},
      {"--printer", "jammed", "calc"},
      {"--keys", "{Bad}", "calc"},
      {"--keys-file", "/nonexistent/keys", "calc"},
      {"--frobnicate", "1", "calc"},
      {"calc", std::string(130, 'x')},
  };
  for (const auto& args : cases) {
    const apps::PcsimParse p = apps::ParsePcsimOptions(args);
    // The first row is empty, so args[0] may not be read without this check.
    EXPECT_FALSE(p.ok) << (args.empty() ? "" : args[0]);
    EXPECT_FALSE(p.error.empty());
  }
}

}  // namespace
}  // namespace sim
