/*
 * Drives pcsim's command line inside the test process and checks the exit status, both output
 * streams and the files left behind. Some tests stop at ParsePcsimOptions and look at the settings
 * it built; others go on through RunPcsim, mostly by way of the Pcsim helper, and search the text
 * of the run. Tests with files share a fixture whose folder is made before the test and removed
 * after it. Resource limits and environment variables belong to the whole process, so a test that
 * changes one has to undo it before other tests run.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/pcsim_options.h"
#include "apps/pcsim_run.h"
#include "apps/version.h"
#include "orderform/order_form.h"
#include "paper/cairo_library.h"
#include "testing/expected_form.h"
#include "testing/needs_tool.h"
#include "testing/printed_pages.h"

namespace apps {
namespace {

// What one run gave back. The initial -1 matches no status expected in these tests.
struct PcsimRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Calls RunPcsim directly, with no child process, so a limit, variable or open descriptor set up
// by the test applies to the run. Both streams are strings and can be compared byte for byte.
PcsimRun Pcsim(const std::vector<std::string>& args, const PcsimLimits& limits = {}) {
  std::ostringstream out, err;
  PcsimRun run;
  run.status = RunPcsim(args, out, err, limits);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// What every message must be, whatever it was given: no byte a terminal
// would obey, and short whatever the size of the input.
void ExpectSafeMessages(const std::string& err, const std::string& what) {
  EXPECT_LE(err.size(), 400u) << what;
  size_t line = 0;
  for (char c : err) {
    // Plain char may be signed. Without the cast a byte such as 0xC3 would be negative, compare
    // below 0x20 and be taken for a control character.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_FALSE((byte < 0x20 && c != '\n') || byte == 0x7F) << what << ": " << err;
    // Counts the bytes since the last newline, so the limit of 160 holds for a line while the 400
    // above holds for the whole text.
    line = c == '\n' ? 0 : line + 1;
    EXPECT_LE(line, 160u) << what;
  }
}

class PcsimCommandLine : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() / ("pcsim_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Writes the bytes unchanged, replacing an earlier file of that name, and returns the full path.
  // The temporary stream closes at the end of its statement, so the file is complete before the
  // path is used. A name with a folder in it, such as bundle/s.keys, needs that folder to exist
  // already.
  std::string File(const std::string& name, const std::string& bytes) const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Folder() const { return folder_.string(); }

  std::filesystem::path folder_;
};

TEST_F(PcsimCommandLine, BadInputIsRefusedClearlyAndNeverCrashes) {
  const std::string dir = Folder();
  // A regular file over the limit is refused by its size, without reading it.
  const std::string huge = File("huge-keys", "");
  // 9 << 20 is 9437184 bytes, above the limit of 8388608. Resizing sets the length without the
  // test writing that much data.
  std::filesystem::resize_file(huge, 9 << 20);
  std::string faulty(4 << 20, '1');
  // The seven characters replace seven digits, so the length stays 4 MiB. They start at offset 2
  // << 20 = 2097152, which the message, counting from 1, calls byte 2097153.
  faulty.replace(2 << 20, 7, "{Bogus}");
  const std::string malformed = File("malformed-keys", faulty);
  // The whole program is one HLT instruction, F4. DOS loads a .COM file at offset 0100h, so the
  // 0101 in the expected message is the address just past that byte.
  const std::string halts = File("halts.com", "\xF4");
  // The text in says is looked for anywhere in stderr, so a row may give just the telling part,
  // and an empty one matches whatever was written. Status 2 stands for refused input and 3 for the
  // program that halted. The endless /dev/zero rows need a reader that stops at its limit, because
  // that device reports no useful size and has no end.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"--screen", dir, "calc"}, 2, "pcsim: --screen: " + dir + " is a directory\n"},
      {{"--keys-file", dir, "calc"}, 2, "pcsim: --keys-file: " + dir + " is a directory\n"},
      {{"--exe", dir}, 2, "pcsim: --exe: " + dir + " is a directory\n"},
      {{"--keys-file", "/dev/zero", "calc"},
       2,
       "--keys-file: /dev/zero: more than the 8388608 bytes a key script (--keys and "
       "--keys-file together) may have"},
      {{"--keys-file", huge, "calc"}, 2, "more than the 8388608 bytes a key script"},
      {{"--screen", "/dev/zero", "calc"},
       2,
       "--screen: /dev/zero: more than the 32768 bytes a screen file may have"},
      {{"--exe", "/dev/zero"}, 2, "--exe: /dev/zero: more than the 65280 bytes a .COM program"},
      {{"--keys-file", "/nonexistent/keys\x1b[2J", "calc"},
       2,
       "--keys-file: cannot read /nonexistent/keys\\x1b[2J: No such file or directory"},
      // A long malformed script: the fault, then a line of the script around it.
      {{"--keys-file", malformed, "calc"},
       2,
       "malformed key script at byte 2097153: unknown key name {Bogus}\n"
       "  ...111111111111111111111{Bogus}11111111111111111111111111111111111111...\n"
       "                          ^\n"},
      {{"--keys", "\x1b]0;owned\x07{Bogus}", "calc"},
       2,
       "malformed key script at byte 1: a control character; name the key in braces "
       "instead\n  \\x1b]0;owned\\x07{Bogus}\n  ^\n"},
      {{"--keys", "{Esc\x1b[2J}", "calc"}, 2, "unknown key name {Esc\\x1b[2J}"},
      {{"calc\x1b]0;x\x07"}, 2, "unknown program 'calc\\x1b]0;x\\x07'; the known ones are:"},
      {{"--clock", "2026-02-31 23:59:59", "calc"},
       2,
       "--clock: \"2026-02-31 23:59:59\" is not a date and time"},
      {{"--clock", "2026-12-20 -0:-0:-0", "calc"}, 2, "is not a date and time"},
      {{"--exe", halts}, 3, "pcsim: halts.com: the program halted the CPU (HLT) at 00A0:0101\n"},
      {{"--frobnicate"}, 2, "pcsim: unknown option --frobnicate\n"},
      {{"--frobnicate", "1", "calc"}, 2, "pcsim: unknown option --frobnicate\n"},
      {{"--" + std::string(100000, 'x')}, 2, "unknown option --xxxxxxxxxx"},
      {{"calc", "--mode"}, 0, ""},  // after the program, the DOS command tail
      {{"--mode"}, 2, "pcsim: --mode needs a value\n"},
  };
  for (const auto& c : cases) {
    std::string what = c.args[0];
    // The label takes at most 40 characters of the second argument, which keeps a failure
    // readable. A row needs at least one argument, since args[0] is read without a check.
    if (c.args.size() > 1) what.append(" ").append(c.args[1].substr(0, 40));
    const PcsimRun run = Pcsim(c.args);
    EXPECT_EQ(run.status, c.status) << what << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << what << "\n" << run.err;
    // Refused input must leave stdout empty. The rows with status 0 or 3 got as far as running a
    // program, so their output is left unchecked.
    if (c.status == 2) {
      EXPECT_EQ(run.out, "") << what;
    }
    ExpectSafeMessages(run.err, what);
  }
}

// The tail is DOS's: a blank, the arguments, at most 126 bytes in all so
// that the CR still fits in the prefix; a longer one is refused, the limit
// named.
TEST(PcsimTail, HoldsAtMostWhatDosPassesWithItsBlank) {
  for (const size_t length : {size_t{125}, size_t{126}, size_t{127}}) {
    // The length counts the blank in front: for 126 that is 1 for the blank, 4 for "/QX " and 121
    // for the x's. The parser gets the two arguments separately and has to join them with one
    // blank to give the same bytes.
    const std::string arguments = "/QX " + std::string(length - 5, 'x');
    const PcsimParse parse = ParsePcsimOptions({"calc", "/QX", std::string(length - 5, 'x')});
    if (length <= 126) {
      ASSERT_TRUE(parse.ok) << length << ": " << parse.error;
      const std::vector<uint8_t>& tail = parse.options.scenario.machine.command_tail;
      EXPECT_EQ(std::string(tail.begin(), tail.end()), " " + arguments);
    } else {
      EXPECT_FALSE(parse.ok);
      // The literal 127 fits because it is the one length in the loop above the limit.
      EXPECT_EQ(parse.error,
                "the command tail, its leading blank counted, is 127 bytes: DOS takes at most 126");
    }
  }
}

// The cursor starts on the screen the options give, whatever their order.
TEST(PcsimCursor, StaysWithinTheScreensColumnsAndRows) {
  // Columns and rows count from 1, so 80,25 is the last cell of the default screen and 0,1 lies
  // outside it. Mode 1 has 40 columns. The row with 80,50 before --rows 50 passes only if the
  // cursor is checked after the last option is read; checked at once, it would be measured against
  // 25 rows.
  const struct {
    std::vector<std::string> options;
    bool ok;
  } cases[] = {
      {{"--cursor", "80,25"}, true},
      {{"--cursor", "81,1"}, false},
      {{"--cursor", "80,26"}, false},
      {{"--cursor", "80,50"}, false},
      {{"--cursor", "80,50", "--rows", "50"}, true},
      {{"--rows", "43", "--cursor", "1,44"}, false},
      {{"--mode", "1", "--cursor", "40,25"}, true},
      {{"--mode", "1", "--cursor", "41,25"}, false},
      {{"--mode", "13h", "--rows", "50", "--cursor", "1,26"}, false},  // graphics: 25 rows
      {{"--mode", "7", "--rows", "50", "--cursor", "80,50"}, true},
      {{"--cursor", "0,1"}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.emplace_back("calc");
    const PcsimParse parse = ParsePcsimOptions(args);
    std::string what;
    for (const std::string& a : c.options) what += a + " ";
    EXPECT_EQ(parse.ok, c.ok) << what << parse.error;
    if (!c.ok) {
      // The refusal has to be about the cursor. Otherwise a row could pass because its --mode or
      // --rows was turned down instead.
      EXPECT_TRUE(parse.error.starts_with("--cursor takes COL,ROW within the screen")) << what;
    }
  }
}

// "--" ends the options: what follows is the program and its tail, even
// when it looks like an option.
TEST(PcsimOptionsEnd, DoubleDashEndsTheOptions) {
  // The first --mouse stands before the marker and is an option; the second follows the program
  // and must reach the tail unread.
  PcsimParse parse = ParsePcsimOptions({"--mouse", "--", "calc", "--mouse", "/QX"});
  ASSERT_TRUE(parse.ok) << parse.error;
  EXPECT_EQ(parse.options.program, "calc");
  const std::vector<uint8_t>& tail = parse.options.scenario.machine.command_tail;
  EXPECT_EQ(std::string(tail.begin(), tail.end()), " --mouse /QX");
  // The parser takes --help here as a program's name and does not ask whether such a program
  // exists. An unknown name is refused later, by RunPcsim.
  parse = ParsePcsimOptions({"--", "--help"});
  ASSERT_TRUE(parse.ok) << parse.error;
  EXPECT_FALSE(parse.options.help);
  EXPECT_EQ(parse.options.program, "--help");
  // With --exe the program is already given, so the first word after the marker belongs to the
  // tail and is not taken for a program name.
  parse = ParsePcsimOptions({"--exe", "X.COM", "--", "--keys"});
  ASSERT_TRUE(parse.ok) << parse.error;
  const std::vector<uint8_t>& exe_tail = parse.options.scenario.machine.command_tail;
  EXPECT_EQ(std::string(exe_tail.begin(), exe_tail.end()), " --keys");
  EXPECT_FALSE(ParsePcsimOptions({"--"}).ok);  // still no program
}

TEST_F(PcsimCommandLine, VersionAndHelpAreAnswered) {
  const PcsimRun version = Pcsim({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("pcsim ") + kVersion + "\n");
  EXPECT_EQ(version.err, "");
  // The 1 is the value of --keys. Help is answered with status 0 although an unknown option
  // follows it, so --bogus does not turn the answer into an error.
  const PcsimRun help = Pcsim({"--keys", "1", "--help", "--bogus"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("  --version              the version of pcsim\n"), std::string::npos);
  EXPECT_NE(help.out.find("Limits: a key script of 8388608 bytes"), std::string::npos);
  std::istringstream lines(help.out);
  // getline drops the newline, so the size is the width of the line, kept to an 80-column
  // terminal.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(PcsimName, UsageAndMessagesNameItAsItWasStarted) {
  // Installed, pcsim is quilla-pcsim.
  std::ostringstream out, err;
  EXPECT_EQ(RunPcsim({"--help"}, out, err, {}, "quilla-pcsim"), 0);
  // rfind with position 0 can match just at the start, so a result of 0 means the text begins with
  // this usage. The options listed after it are not compared.
  EXPECT_EQ(out.str().rfind("usage: quilla-pcsim [OPTIONS] [--] PROGRAM [ARGUMENT...]\n"
                            "       quilla-pcsim [OPTIONS] --exe FILE.COM [--] [ARGUMENT...]\n",
                            0),
            0u);
  std::ostringstream version, ignored;
  EXPECT_EQ(RunPcsim({"--version"}, version, ignored, {}, "quilla-pcsim"), 0);
  EXPECT_EQ(version.str(), std::string("quilla-pcsim ") + kVersion + "\n");
  std::ostringstream none, refused;
  EXPECT_EQ(RunPcsim({"--bogus", "calc"}, none, refused, {}, "quilla-pcsim"), kExitBadInput);
  EXPECT_EQ(refused.str(),
            "quilla-pcsim: unknown option --bogus\n(quilla-pcsim --help tells more)\n");
  std::ostringstream unknown;
  EXPECT_EQ(RunPcsim({"nosuch"}, none, unknown, {}, "quilla-pcsim"), kExitBadInput);
  // Compares the beginning alone, because the list of known programs follows and may grow.
  EXPECT_EQ(unknown.str().rfind("quilla-pcsim: unknown program 'nosuch'", 0), 0u) << unknown.str();
  std::ostringstream fault;
  // The name is the last argument and appears twice in the report. The returned status is not
  // looked at here; the last test in this file covers it.
  ReportingFaults(
      fault, []() -> int { throw std::runtime_error("x"); }, "quilla-pcsim");
  EXPECT_EQ(fault.str(),
            "quilla-pcsim: internal error: x\n"
            "(this is a fault of quilla-pcsim; nothing was run to its end)\n");
}

TEST_F(PcsimCommandLine, KeyScriptsUpToTheirLimitRun) {
  PcsimLimits limits;
  // The limit is for --keys and --keys-file together. With the file's 11 bytes, 9 digits make
  // exactly 20 and run, while 10 digits make 21 and are refused. The message then names the file,
  // as the source that went past the limit.
  limits.input.key_script_bytes = 20;
  const std::string ten = File("ten", "12+30={Esc}");  // 11 bytes
  const PcsimRun fits = Pcsim({"--keys", "123456789", "--keys-file", ten, "calc", "/QX"}, limits);
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_NE(fits.out.find("\"exit_code\": 0"), std::string::npos);
  const PcsimRun over = Pcsim({"--keys", "1234567890", "--keys-file", ten, "calc", "/QX"}, limits);
  EXPECT_EQ(over.status, 2);
  EXPECT_NE(over.err.find("ten: more than the 20 bytes a key script"), std::string::npos)
      << over.err;
  // Here --keys alone is one byte too long, so the message names that option instead of a file.
  const PcsimRun arguments_over = Pcsim({"--keys", std::string(21, '1'), "calc"}, limits);
  EXPECT_NE(arguments_over.err.find("--keys: more than the 20 bytes"), std::string::npos);

  // {Snap} is 6 bytes long, so the second one starts at byte 7, counted from 1. The script has 12
  // bytes in all and stays below the limit of 20 still in force, which leaves the snapshot count
  // as the reason for the refusal.
  limits.input.snapshots = 1;
  const PcsimRun snaps = Pcsim({"--keys", "{Snap}{Snap}", "calc", "/QX"}, limits);
  EXPECT_EQ(snaps.status, 2);
  EXPECT_NE(snaps.err.find("at byte 7: more than 1 {Snap} in one script"), std::string::npos)
      << snaps.err;
}

// A session with a long pause replays to its end: the pause is the
// recording's time, not the program's. The calculator reads its keys (a
// blocking read), with the mouse it polls for them; --max-ms still stops a
// program that runs on by itself.
TEST_F(PcsimCommandLine, ALongPauseReplaysWhateverTheTimeBound) {
  // The calculator rows expect the exact length of the pause. For the order form, "700" is the
  // start of a number: the wait gives 700000 ms and the program's own time comes on top, so the
  // last digits are left open. Its bound of 1000 ms is far below the wait and would stop the run
  // if pauses counted.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--keys", "1{Wait:617800}2{Esc}", "calc", "/QX"}, "\"elapsed_ms\": 617800"},
      {{"--mouse", "--keys", "1{Wait:617800}2{Esc}", "calc", "/QX"}, "\"elapsed_ms\": 617800"},
      {{"--max-ms", "1000", "--keys", "{Wait:700000} ", "orderform"}, "\"elapsed_ms\": 700"},
  };
  for (const auto& c : cases) {
    const PcsimRun run = Pcsim(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"exit_code\": 0,"), std::string::npos) << c.args[1] << run.out;
    EXPECT_NE(run.out.find("\"time_limit\": false"), std::string::npos) << c.args[1];
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args[1];
  }
  // The order form's tune alone is 140 ms of the program's own time.
  const PcsimRun tune = Pcsim({"--max-ms", "100", "--keys", " ", "orderform"});
  // A bound of 100 ms is shorter than the tune, so this run must be cut off. It shows that the
  // cases above pass because the pause is not counted, not because --max-ms is ignored.
  EXPECT_NE(tune.out.find("\"time_limit\": true"), std::string::npos) << tune.out;
}

TEST_F(PcsimCommandLine, TheClockTakesRealDatesOnly) {
  // A leap day, and the first and last seconds of the accepted years 1980 to 2099.
  for (const char* good : {"2024-02-29 23:59:59", "1980-01-01 00:00:00", "2099-12-31 23:59:59"}) {
    const PcsimParse p = ParsePcsimOptions({"--clock", good, "calc"});
    EXPECT_TRUE(p.ok) << good << ": " << p.error;
  }
  // 2026 is no leap year and April has 30 days; 1979 and 2100 lie just outside the range. The
  // others break the exact form: a blank in place of a digit, a trailing blank, a sign in the
  // year, a T between date and time, or an hour of 24 and a minute of 60.
  for (const char* bad :
       {"2026-02-29 12:00:00", "2026-04-31 12:00:00", "1979-12-31 23:59:59", "2100-01-01 00:00:00",
        "2026-12-20  9:30:00", "2026-12-20 09:30:00 ", "2026-12-20 24:00:00", "2026-12-20 09:60:00",
        "+026-12-20 09:30:00", "2026-12-20T09:30:00"}) {
    EXPECT_FALSE(ParsePcsimOptions({"--clock", bad, "calc"}).ok) << bad;
  }
}

TEST_F(PcsimCommandLine, ARecordingsHeadStartsThePcAsItStarted) {
  // 80 columns by 25 rows at two bytes a cell make 4000 bytes. The character comes first and its
  // attribute second, so the loop sets the odd offsets to 07.
  std::string screen(4000, ' ');
  for (size_t i = 1; i < screen.size(); i += 2) screen[i] = '\x07';
  // A row takes 160 bytes, so this puts HI at the start of the third row. The four new bytes
  // replace four old ones and the size stays right.
  screen.replace(160 * 2, 4, "H\x07I\x07");
  File("rec.screen", screen);
  // The head names its screen by bare file name, which is looked up beside the recording, so
  // rec.screen has to be written there first. An ordinary comment may stand before the settings.
  const std::string recording =
      File("rec",
           "{#a comment first}\n{#pcsim program calc}\n{#pcsim tail /QX}\n"
           "{#pcsim --screen rec.screen}\n{#pcsim --cursor 3,4}\n"
           "{#pcsim --flags 40}\n{#pcsim --mouse}\n"
           "{#pcsim --path C:\\X\\CALC.EXE}\n"
           "{#pcsim --clock 2030-01-02 03:04:05}\n12{Esc}");
  const PcsimParse p = ParsePcsimOptions({"--keys-file", recording});
  ASSERT_TRUE(p.ok) << p.error;
  const pc::machine::MachineConfig& m = p.options.scenario.machine;
  EXPECT_EQ(p.options.program, "calc");
  EXPECT_EQ(std::string(m.command_tail.begin(), m.command_tail.end()), " /QX");
  EXPECT_EQ(m.screen, std::vector<uint8_t>(screen.begin(), screen.end()));
  EXPECT_EQ(m.cursor_col, 3);
  EXPECT_EQ(m.cursor_row, 4);
  // The 40 in the head is read as hexadecimal; as a decimal number it would give 0x28.
  EXPECT_EQ(m.keyboard_flags, 0x40);
  EXPECT_TRUE(m.mouse_installed);
  EXPECT_EQ(m.program_path, "C:\\X\\CALC.EXE");
  EXPECT_EQ(p.options.scenario.clock.year, 2030);
  // Three steps: 1, 2 and Esc. The head and its line ends add none.
  EXPECT_EQ(p.options.scenario.keys.size(), 3u);
  // Options after the recording, and a program named, go over its own.
  const PcsimParse over = ParsePcsimOptions({"--keys-file", recording, "--cursor", "1,1", "calc"});
  ASSERT_TRUE(over.ok) << over.error;
  EXPECT_EQ(over.options.scenario.machine.cursor_row, 1);
  // Naming a program drops the recording's tail too, even though it is the same program: /QX
  // belonged to the recorded command line.
  EXPECT_TRUE(over.options.scenario.machine.command_tail.empty());
  // The whole run, as a user starts it.
  const PcsimRun run = Pcsim({"--keys-file", recording});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"exit_code\": 0"), std::string::npos) << run.out;
}

TEST_F(PcsimCommandLine, ARecordingHoldsStartSettingsOnly) {
  // Refused are options that are no start setting, such as --png, which would let a recording
  // choose a file to write. So are screens outside the recording's folder, values missing or not
  // wanted, and values the option itself turns down. The escape in the --clock row must come back
  // spelled out.
  const struct {
    std::string head;
    std::string says;
  } cases[] = {
      {"{#pcsim --png out.png}",
       "{#pcsim --png out.png} is not a start setting a recording may hold"},
      {"{#pcsim --keys-file other}", "is not a start setting"},
      {"{#pcsim --bogus 1}", "is not a start setting"},
      {"{#pcsim --screen ../secret}", "must name a file in the recording's own folder"},
      {"{#pcsim --screen /etc/passwd}", "must name a file in the recording's own folder"},
      {"{#pcsim --screen missing.screen}", "cannot read"},
      {"{#pcsim --cursor}", "needs a value"},
      {"{#pcsim --mouse yes}", "takes no value"},
      {"{#pcsim --cursor 99,1}", "--cursor takes COL,ROW"},
      {"{#pcsim --clock \x1b[2J}", "--clock: \"\\x1b[2J\" is not a date and time"},
  };
  for (const auto& c : cases) {
    const std::string recording = File("bad", c.head + "\n1");
    // The program is given on the command line, so the refusal cannot be for want of one.
    const PcsimRun run = Pcsim({"--keys-file", recording, "calc"});
    EXPECT_EQ(run.status, 2) << c.head;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.head << "\n" << run.err;
    // The message must also say which recording holds the bad setting, since the user did not type
    // it.
    EXPECT_NE(run.err.find("--keys-file: " + recording), std::string::npos) << run.err;
    ExpectSafeMessages(run.err, c.head);
  }
  // Given with --keys, a head is a comment and sets nothing.
  const PcsimParse p = ParsePcsimOptions({"--keys", "{#pcsim --png out.png}1", "calc"});
  EXPECT_TRUE(p.ok) << p.error;
  EXPECT_TRUE(p.options.png_file.empty());
}

// A recording's screen is read only as a regular file in the folder where
// the recording really is: never through a link out of it, never a FIFO
// (whose open would block) or device, never a descriptor of pcsim's own.
TEST_F(PcsimCommandLine, ARecordingsScreenIsOnlyARegularFileBesideIt) {
  // 4000 bytes is the size of a valid text screen. Were the link followed, the file would load and
  // its S's would show in the output searched below.
  const std::string secret = File("secret.txt", std::string(4000, 'S'));
  std::filesystem::create_directories(folder_ / "bundle");
  // A relative link is resolved from the folder it lies in, so this one leads out of bundle to the
  // file above it.
  std::filesystem::create_symlink("../secret.txt", folder_ / "bundle" / "link.screen");
  std::filesystem::create_symlink("/dev/zero", folder_ / "bundle" / "zero.screen");
  ASSERT_EQ(::mkfifo((folder_ / "bundle" / "fifo.screen").c_str(), 0600), 0);
  std::filesystem::create_directories(folder_ / "bundle" / "dir.screen");
  const struct {
    const char* screen;
    const char* says;
  } cases[] = {
      {"link.screen", "it is a symbolic link"},
      {"zero.screen", "it is a symbolic link"},
      {"fifo.screen", "not a regular file"},
      {"dir.screen", "not a regular file"},
  };
  for (const auto& c : cases) {
    const std::string recording =
        File("bundle/s.keys", "{#pcsim --screen " + std::string(c.screen) + "}\n1{Esc}");
    const PcsimRun run = Pcsim({"--keys-file", recording, "calc", "/QX"});
    EXPECT_EQ(run.status, 2) << c.screen;
    EXPECT_NE(run.err.find("--screen: cannot read " + std::string(c.screen) + ": " + c.says),
              std::string::npos)
        << c.screen << ": " << run.err;
    EXPECT_EQ(run.out.find("SSSS"), std::string::npos);
  }
  // A recording given through a pipe (a shell's <(...)) is in no folder;
  // the "0" it names would have been pcsim's own standard input.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string head = "{#pcsim --screen 0}\n1{Esc}";
  // These few bytes fit in the pipe's buffer, so the write returns although nobody reads yet. The
  // write end is closed next, or the run would wait for an end of file that never comes.
  ASSERT_EQ(::write(pipe_ends[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ::close(pipe_ends[1]);
  // The path works because the run shares this process's descriptors; the read end must stay open
  // until it returns.
  const std::string through_pipe = "/dev/fd/" + std::to_string(pipe_ends[0]);
  const PcsimRun piped = Pcsim({"--keys-file", through_pipe, "calc", "/QX"});
  ::close(pipe_ends[0]);
  EXPECT_EQ(piped.status, 2);
  EXPECT_NE(
      piped.err.find("--screen: cannot read 0: " + through_pipe + " is not a file in a folder"),
      std::string::npos)
      << piped.err;
  // The recording itself may be a link: its screen is beside the file it leads to.
  File("bundle/real.keys.screen", std::string(4000, 'R'));
  File("bundle/real.keys", "{#pcsim --screen real.keys.screen}\n{Esc}");
  std::filesystem::create_symlink("bundle/real.keys", folder_ / "elsewhere.keys");
  // The link lies in the outer folder, where there is no real.keys.screen, so the run succeeds
  // only if the screen is sought beside the link's target.
  const PcsimRun linked = Pcsim({"--keys-file", (folder_ / "elsewhere.keys").string(), "calc"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_NE(linked.out.find("RRRR"), std::string::npos);
}

// A picture or cast goes into place only when whole: on a full disk (the
// file-size limit makes one) an earlier file of the name stays as it was,
// with nothing cut beside it; a FIFO nobody reads is refused at once.
TEST_F(PcsimCommandLine, PicturesAndCastsAreWrittenWholeOrNotAtAll) {
  for (const char* option : {"--png", "--apng", "--cast"}) {
    const std::string earlier = File("out", "an earlier file");
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Lowers the soft limit alone, so the old value can be set again without privileges. It holds
    // for every file the process writes, which is why it is put back before the results are
    // checked. A write past it also raises SIGXFSZ, whose default action ends the process, so the
    // run has to get by that to report the error.
    small.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const PcsimRun run = Pcsim({option, earlier, "--keys", "12+3=", "calc", "/QX"});
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(run.status, 1) << option;
    EXPECT_NE(run.err.find("cannot write " + earlier + ": File too large"), std::string::npos)
        << option << ": " << run.err;
    std::ifstream in(earlier);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier file") << option;
    // One entry, the earlier file itself, means that no partly written file was left in the
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1) << option;
  }
  const std::string fifo = (folder_ / "fifo.png").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const PcsimRun run = Pcsim({"--png", fifo, "calc"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write " + fifo + ": a FIFO without a reader"), std::string::npos)
      << run.err;
}

// The cast names xterm-256color and holds that terminal's bytes whatever
// this machine's terminfo says: an entry of that name in TERMINFO or
// ~/.terminfo, one that would write the clipboard (OSC 52) or one without
// cursor addressing, changes nothing.
TEST_F(PcsimCommandLine, ACastHoldsTheBuiltInTerminalsBytes) {
  // The doubled backslashes leave \E and \007 for tic to read. Both entries keep a working clear
  // and cursor movement after the added sequence, and use= takes the rest from the installed entry
  // of the same name.
  const std::string source = File("crafted.ti",
                                  "xterm-256color|crafted,\n"
                                  "\tclear=\\E]52;c;b3duZWQ=\\007\\E[H\\E[2J,\n"
                                  "\tcup=\\E]52;c;b3duZWQ=\\007\\E[%i%p1%d;%p2%dH,\n"
                                  "\tuse=xterm-256color,\n");
  const std::string no_cup = File("nocup.ti", "xterm-256color|no cursor addressing,\n\tam,\n");
  const std::string crafted = Folder() + "/crafted";
  const std::string plain = Folder() + "/home";
  std::filesystem::create_directories(plain);
  QA_NEEDS(testlib::HaveProgram("tic"), "tic (ncurses-bin) is not installed");
  // The two entries go to separate places: one folder is named through TERMINFO, the other is the
  // .terminfo that ncurses looks for under HOME.
  ASSERT_EQ(std::system(("tic -x -o " + crafted + " " + source + " && tic -o " + plain +
                         "/.terminfo " + no_cup)
                            .c_str()),
            0);
  const std::string cast = Folder() + "/run.cast";
  // Runs the same session with one variable changed, puts the variable back and returns the cast's
  // bytes. They are read before returning because the next call writes to the same path.
  const auto cast_with = [&](const char* variable, const std::string& value) {
    const char* before = std::getenv(variable);
    // The old value is copied, since setenv may make the pointer from getenv invalid. Afterwards
    // that pointer is just compared with null, to tell a variable that was empty from one that was
    // not set.
    const std::string kept = before != nullptr ? before : "";
    ::setenv(variable, value.c_str(), 1);
    const PcsimRun run = Pcsim({"--cast", cast, "--keys", "12+3=", "calc", "/QX"});
    before != nullptr ? ::setenv(variable, kept.c_str(), 1) : ::unsetenv(variable);
    EXPECT_EQ(run.status, 0) << variable << ": " << run.err;
    std::ifstream in(cast, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The baseline: a variable that plays no part in finding a terminfo entry.
  const std::string built_in = cast_with("QA_UNUSED", "");
  ASSERT_NE(built_in.find("\"TERM\": \"xterm-256color\""), std::string::npos);
  EXPECT_EQ(built_in.find("]52;"), std::string::npos);
  // Comparing inside EXPECT_TRUE keeps a failure from printing two whole casts.
  EXPECT_TRUE(cast_with("TERMINFO", crafted) == built_in) << "a crafted entry in TERMINFO";
  EXPECT_TRUE(cast_with("HOME", plain) == built_in) << "an entry without cup in ~/.terminfo";
}

// --printer-pdf: what LPT1 received as the text printer's page, on the
// paper QUILLA_PAPER names; nothing printed, no PDF; a wrong paper, no run.
TEST_F(PcsimCommandLine, ThePrinterPdfIsThePrintedPageOnTheUsersPaper) {
  // The text from CairoUnavailable is empty when the library can be used and otherwise serves as
  // the reason shown.
  QA_NEEDS(paper::CairoUnavailable().empty(), paper::CairoUnavailable());
  QA_NEEDS(testlib::HaveProgram("pdftotext"), "poppler-utils is not installed");
  const std::vector<uint8_t> form = testlib::ExpectedDocument(orderform::BuildVendorSettings());
  struct Case {
    const char* paper;
    double width_pt;
    double height_pt;
  };
  // Sizes are in points, 72 to the inch: A4's 210 mm / 25.4 * 72 = 595.28, and Letter's 8.5 in *
  // 72 = 612. LETTER in capitals checks that the case of the name does not matter.
  for (const Case& c : {Case{"a4", 595.28, 841.89}, Case{"LETTER", 612, 792}}) {
    SCOPED_TRACE(c.paper);
    setenv("QUILLA_PAPER", c.paper, 1);
    const std::string path = Folder() + "/form.pdf";
    const PcsimRun run = Pcsim({"--keys", " ", "--printer-pdf", path, "orderform"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const testlib::PrintedPdf pdf = testlib::ReadPrintedPdf(path);
    // This has to stop the test on failure, because the lines after it read pages[0].
    ASSERT_EQ(pdf.pages.size(), 1u) << pdf.error;
    EXPECT_NEAR(pdf.pages[0].width_pt, c.width_pt, 0.01);
    EXPECT_NEAR(pdf.pages[0].height_pt, c.height_pt, 0.01);
    EXPECT_EQ(pdf.pages[0].lines, testlib::FormAsPrinted(std::string(form.begin(), form.end())));
    // In a PDF the plus sign ends the tag before the name of a font embedded as a subset. The
    // blank after the name rules out longer ones such as DejaVuSansMono-Bold.
    EXPECT_NE(pdf.fonts.find("+DejaVuSansMono "), std::string::npos) << pdf.fonts;
  }
  const std::string nothing = Folder() + "/nothing.pdf";
  // No key is given, so the form is never told to print. That is no error: the status is 0 and a
  // note on stderr explains the absent file.
  const PcsimRun quiet = Pcsim({"--printer-pdf", nothing, "orderform"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "pcsim: --printer-pdf: LPT1 printed nothing, so no PDF was written\n");
  EXPECT_FALSE(std::filesystem::exists(nothing));
  setenv("QUILLA_PAPER", "a5", 1);
  // The blank key would have printed the form, so the empty output and the absent PDF show that
  // the paper is checked before the program runs.
  const PcsimRun refused = Pcsim({"--keys", " ", "--printer-pdf", nothing, "orderform"});
  unsetenv("QUILLA_PAPER");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "pcsim: QUILLA_PAPER=a5 is not a paper: give a4, letter or legal\n");
  EXPECT_FALSE(std::filesystem::exists(nothing));
}

// ReportingFaults calls the function it is given and passes its result on. An exception becomes a
// message and kExitInternalError, and its text is spelled out like other messages, so the escape
// byte arrives as \x1b.
TEST(PcsimLastResort, AnExceptionBecomesAReportAndExit70) {
  std::ostringstream err;
  EXPECT_EQ(ReportingFaults(err, []() -> int { throw std::length_error("vector\x1b[2J"); }),
            kExitInternalError);
  EXPECT_EQ(err.str(),
            "pcsim: internal error: vector\\x1b[2J\n"
            "(this is a fault of pcsim; nothing was run to its end)\n");
  std::ostringstream err2;
  // An int has no what() to quote, so the report says the type is unknown.
  EXPECT_EQ(ReportingFaults(err2, []() -> int { throw 42; }), kExitInternalError);
  EXPECT_NE(err2.str().find("an exception of unknown type"), std::string::npos);
  std::ostringstream err3;
  // A normal return keeps its own status, here 3, and writes nothing.
  EXPECT_EQ(ReportingFaults(err3, [] { return 3; }), 3);
  EXPECT_EQ(err3.str(), "");
}

}  // namespace
}  // namespace apps
