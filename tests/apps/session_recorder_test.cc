/*
 * Drives a SessionRecorder with a clock and an input that the test controls, and reads back the
 * files it writes. The recorder stands between a program and its input: a Wait on it takes the
 * next event from TestInput and adds its text to the recording, with a pause measured on
 * TestClock. Recordings are then given to pcsim's own parsers, to show that they can be replayed.
 * The fixture opens the files first, since a recorder is built over them.
 */
#include "apps/session_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/pcsim_options.h"
#include "sim/key_script.h"

namespace apps {
namespace {

using pc::machine::InputEvent;
using pc::machine::InputKind;

// A clock the test moves, and input that hands out the events it is given.
class TestClock final : public pc::machine::Clock {
 public:
  uint64_t NowUs() override { return now_us; }
  // Sleep and Idle return at once with the time moved on, so pauses are exact and cost the test no
  // real time.
  void Sleep(uint64_t us) override { now_us += us; }
  void Idle(uint64_t us) override { now_us += us; }
  Calendar StartCalendar() override { return {2027, 3, 4, 5, 6, 7}; }
  uint64_t now_us = 0;
};

class TestInput final : public pc::machine::InputSource {
 public:
  std::optional<InputEvent> Poll(pc::machine::Clock& c) override { return Wait(c); }
  // Never blocks: with no event left it returns nullopt.
  std::optional<InputEvent> Wait(pc::machine::Clock&) override {
    if (events.empty()) return std::nullopt;
    const InputEvent e = events.front();
    events.pop_front();
    return e;
  }
  bool Exhausted(pc::machine::Clock&) override { return events.empty(); }
  std::deque<InputEvent> events;
};

// The high byte is the scan code and the low byte the character: 0231h is the 1 key, scan code 02h
// and '1' (31h).
InputEvent Key(uint16_t word) {
  return InputEvent{InputKind::kKey, word};
}

class SessionRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("session_recorder_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "rec.keys").string();
    std::string error;
    files_ = term::RecordingFiles::Open(path_, error);
    ASSERT_TRUE(files_.open()) << error;
    start_.program = "calc";
    start_.tail = "/QX";
    // 80 * 25 cells of two bytes.
    start_.screen.assign(4000, 0x07);
    start_.cursor_col = 5;
    start_.cursor_row = 9;
    start_.keyboard_flags = 0x20;
    start_.program_path = "C:\\Q\\CALC.EXE";
    start_.calendar = clock_.StartCalendar();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The event `e` taken `after_us` after the one before.
  void Take(SessionRecorder& recorder, const InputEvent& e, uint64_t after_us) {
    // The clock moves before the event is taken, so the recorder sees the whole pause when its
    // Wait returns.
    clock_.now_us += after_us;
    input_.events.push_back(e);
    ASSERT_TRUE(recorder.Wait(clock_).has_value());
  }

  std::filesystem::path folder_;
  std::string path_;
  term::RecordingFiles files_;
  RecordingStart start_;
  TestClock clock_;
  TestInput input_;
};

TEST_F(SessionRecorderTest, WritesTheHeadThenEachKeyAsItComesWithItsPause) {
  clock_.now_us = 7'000;
  // The 20 is the shortest pause kept, in milliseconds. The start time is not zero, to show that
  // the first pause counts from it: 1234 ms, not 1241.
  SessionRecorder recorder(input_, files_, start_, 20, clock_.now_us);
  const std::string head =
      "{#a session of calc recorded on a terminal; replay it with pcsim --keys-file FILE}\n"
      "{#pcsim program calc}\n{#pcsim tail /QX}\n{#pcsim --screen rec.keys.screen}\n"
      "{#pcsim --cursor 5,9}\n{#pcsim --flags 20}\n{#pcsim --path C:\\Q\\CALC.EXE}\n"
      "{#pcsim --clock 2027-03-04 05:06:07}\n";
  EXPECT_EQ(Read(path_), head);  // at once, before any key
  EXPECT_EQ(Read(path_ + ".screen"), std::string(4000, 0x07));
  Take(recorder, Key(0x0231), 1'234'499);                      // rounded down
  EXPECT_EQ(Read(path_), head + "{Wait:1234}1");               // written as it comes
  // A pause left out is not carried over: added to the next one it would give {Wait:39} and not
  // {Wait:20}.
  Take(recorder, Key(0x0332), 19'499);                         // under the shortest pause: left out
  Take(recorder, InputEvent{InputKind::kToggleCaps}, 19'500);  // 20 ms: kept
  Take(recorder, Key(0x1C0D), 0);
  Take(recorder, Key(0x1A7B), 100'000);
  // An opening brace starts a key's name in a script, so the { key is written doubled.
  EXPECT_EQ(Read(path_), head + "{Wait:1234}12{Wait:20}{CapsLock}{Enter}\n{Wait:100}{{");
  // As pcsim reads it: the start as it was, the same events.
  const PcsimParse parse = ParsePcsimOptions({"--keys-file", path_});
  ASSERT_TRUE(parse.ok) << parse.error;
  EXPECT_EQ(parse.options.program, "calc");
  EXPECT_EQ(parse.options.scenario.machine.cursor_row, 9);
  EXPECT_EQ(parse.options.scenario.machine.keyboard_flags, 0x20);
  // Three pauses and five keys; the {#...} lines of the head add no steps.
  EXPECT_EQ(parse.options.scenario.keys.size(), 8u);
}

TEST_F(SessionRecorderTest, EveryPauseWhenAskedAndLongLinesBroken) {
  SessionRecorder recorder(input_, files_, start_, 0, 0);
  for (int i = 0; i < 40; ++i) Take(recorder, Key(0x0231), 1'000);
  const std::string text = Read(path_);
  // The head is left out of the measuring: its first line alone has 82 characters.
  const std::string keys = text.substr(text.find("{Wait:1}"));
  size_t longest = 0;
  size_t line = 0;
  for (const char c : keys) {
    line = c == '\n' ? 0 : line + 1;
    longest = std::max(longest, line);
  }
  EXPECT_LE(longest, 80u);
  EXPECT_NE(keys.find('\n'), std::string::npos);
  const sim::ParsedScript parsed = sim::ParseKeyScript(keys);
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.steps.size(), 80u);  // 40 pauses, 40 keys
}

TEST_F(SessionRecorderTest, StopsAtItsLimit) {
  // What pcsim takes of a key script is what a recording may hold.
  EXPECT_EQ(InputLimits{}.key_script_bytes, sim::kMaxKeyScriptBytes);
  const size_t limit = 1000;
  SessionRecorder recorder(input_, files_, start_, 0, 0, limit);
  // 200 keys would take 2000 bytes, twice the limit.
  for (int i = 0; i < 200; ++i) Take(recorder, Key(0x1C0A), 0);  // {Key:1C0A}: 10 bytes
  const size_t size = std::filesystem::file_size(path_);
  EXPECT_LE(size, limit);
  // Less room than one more key and a newline would need may stay unused.
  EXPECT_GT(size, limit - 11);
  EXPECT_EQ(files_.problem(),
            "the recording reached pcsim's limit of 1000 bytes for a key "
            "script; the keys after were not recorded");
  InputLimits limits;
  limits.key_script_bytes = limit;
  // What was written before the stop must still be a whole script, with no key cut in two.
  EXPECT_TRUE(ParsePcsimOptions({"--keys-file", path_}, limits).ok);
}

}  // namespace
}  // namespace apps
