#include "apps/session_recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "apps/pcsim_options.h"
#include "sim/key_script.h"
#include "term/line/signals.h"
#include "testing/ordinary_user.h"
#include "testing/scratch_folder.h"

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
    files_ = term::RecordingFiles::Open(path_, std::vector<uint8_t>(4000, 0x07), kStall, error);
    ASSERT_TRUE(files_.open()) << error;
    start_.program = "calc";
    start_.tail = "/QX";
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

  static constexpr std::chrono::milliseconds kStall{200};
  std::filesystem::path folder_;
  std::string path_;
  term::RecordingFiles files_;
  RecordingStart start_;
  TestClock clock_;
  TestInput input_;
};

TEST_F(SessionRecorderTest, WritesTheHeadThenEachKeyAsItComesWithItsPause) {
  clock_.now_us = 7'000;
  SessionRecorder recorder(input_, files_, start_, 20, clock_.now_us);
  const std::string head =
      "{#a session of calc recorded on a terminal; replay it with pcsim --keys-file FILE}\n"
      "{#pcsim program calc}\n{#pcsim tail /QX}\n{#pcsim --screen rec.keys.screen}\n"
      "{#pcsim --cursor 5,9}\n{#pcsim --flags 20}\n{#pcsim --path C:\\Q\\CALC.EXE}\n"
      "{#pcsim --clock 2027-03-04 05:06:07}\n";
  EXPECT_EQ(Read(path_), "");  // until the program looks for input
  EXPECT_FALSE(std::filesystem::exists(path_ + ".screen"));
  Take(recorder, Key(0x0231), 1'234'499);         // rounded down
  EXPECT_EQ(Read(path_), head + "{Wait:1234}1");  // written as it comes
  EXPECT_EQ(Read(path_ + ".screen"), std::string(4000, 0x07));
  Take(recorder, Key(0x0332), 19'499);                         // under the shortest pause: left out
  Take(recorder, InputEvent{InputKind::kToggleCaps}, 19'500);  // 20 ms: kept
  Take(recorder, Key(0x1C0D), 0);
  Take(recorder, Key(0x1A7B), 100'000);
  EXPECT_EQ(Read(path_), head + "{Wait:1234}12{Wait:20}{CapsLock}{Enter}\n{Wait:100}{{");
  // As pcsim reads it: the start as it was, the same events.
  const PcsimParse parse = ParsePcsimOptions({"--keys-file", path_});
  ASSERT_TRUE(parse.ok) << parse.error;
  EXPECT_EQ(parse.options.program, "calc");
  EXPECT_EQ(parse.options.scenario.machine.cursor_row, 9);
  EXPECT_EQ(parse.options.scenario.machine.keyboard_flags, 0x20);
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

// The places a recording checks before the terminal is taken. Each case
// leaves an earlier recording, and any file a link leads to, as it was,
// and nothing of its own behind.
class RecordingPlaceTest : public testlib::ScratchFolderTest {
 protected:
  static term::RecordingFiles Open(const std::string& path, std::string& error) {
    return term::RecordingFiles::Open(path, std::vector<uint8_t>(4000, 0x07),
                                      std::chrono::milliseconds(200), error);
  }
};

TEST_F(RecordingPlaceTest, AStartThatRecordsNothingChangesNothing) {
  std::string error;
  {
    const term::RecordingFiles files = Open(Path("new.keys"), error);
    ASSERT_TRUE(files.open()) << error;
  }
  EXPECT_TRUE(Names().empty());
  Put("rec.keys", "{#an earlier}1");
  Put("rec.keys.screen", "earlier screen");
  {
    const term::RecordingFiles files = Open(Path("rec.keys"), error);
    ASSERT_TRUE(files.open()) << error;
  }
  EXPECT_EQ(Read("rec.keys"), "{#an earlier}1");
  EXPECT_EQ(Read("rec.keys.screen"), "earlier screen");
  EXPECT_EQ(Names(), (std::vector<std::string>{"rec.keys", "rec.keys.screen"}));
}

TEST_F(RecordingPlaceTest, WhatCannotBeWrittenIsRefusedBeforeAnythingChanges) {
  Put("precious.txt", "precious");
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::string path;
    std::string says;
  } cases[] = {
      {"a link as the screen",
       [&] { std::filesystem::create_symlink("precious.txt", folder_ / "rec.keys.screen"); },
       Path("rec.keys"),
       "cannot write " + Path("rec.keys.screen") +
           ": a symbolic link (the screen is written only as a regular file)"},
      {"a FIFO as the screen", [&] { ::mkfifo(Path("rec.keys.screen").c_str(), 0600); },
       Path("rec.keys"), "cannot write " + Path("rec.keys.screen") + ": not a regular file"},
      {"a FIFO without a reader", [&] { ::mkfifo(Path("fifo.keys").c_str(), 0600); },
       Path("fifo.keys"),
       "cannot write " + Path("fifo.keys") + ": a FIFO without a reader (start its reader first)"},
      {"a pipe, in no folder", [] {}, "/dev/fd/" + std::to_string(pipe_ends[1]),
       "cannot write /dev/fd/" + std::to_string(pipe_ends[1]) + ".screen: /dev/fd/" +
           std::to_string(pipe_ends[1]) + " is not a file in a folder"},
  };
  for (const auto& c : cases) {
    Put("rec.keys", "{#an earlier}1");
    c.prepare();
    std::string error;
    const term::RecordingFiles files = Open(c.path, error);
    EXPECT_FALSE(files.open()) << c.what;
    EXPECT_EQ(error, c.says) << c.what;
    EXPECT_EQ(Read("rec.keys"), "{#an earlier}1") << c.what;
    EXPECT_EQ(Read("precious.txt"), "precious") << c.what;
    std::filesystem::remove(folder_ / "rec.keys.screen");
    std::filesystem::remove(folder_ / "fifo.keys");
    EXPECT_EQ(Names(), (std::vector<std::string>{"precious.txt", "rec.keys"})) << c.what;
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// Killed between its start and the recording's beginning (its first look
// for input), a program leaves neither the screen it had written aside nor
// a keys file of its own making; an earlier recording stays as it was.
TEST_F(RecordingPlaceTest, ADeathBeforeTheRecordingBeginsLeavesNothingBehind) {
  Put("rec.keys", "{#an earlier}1");
  Put("rec.keys.screen", "earlier screen");
  for (const std::string name : {"new.keys", "rec.keys"}) {
    SCOPED_TRACE(name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      term::InstallSignalHandlers();
      std::string error;
      const term::RecordingFiles files = Open(Path(name), error);
      const size_t made = name == "rec.keys" ? 1 : 2;  // the screen aside, and a new keys file
      if (!files.open() || Names().size() != 2 + made) _exit(1);
      ::raise(SIGTERM);
      _exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(Names(), (std::vector<std::string>{"rec.keys", "rec.keys.screen"}));
    EXPECT_EQ(Read("rec.keys"), "{#an earlier}1");
    EXPECT_EQ(Read("rec.keys.screen"), "earlier screen");
  }
}

// A screen file that cannot be written whole (here the file-size limit,
// below its 4000 bytes) stops the start: no recording without its screen.
TEST_F(RecordingPlaceTest, AScreenThatCannotBeWrittenStopsTheStart) {
  Put("rec.keys", "{#an earlier}1");
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool opened = Open(Path("rec.keys"), error).open();
  ::setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, "cannot write " + Path("rec.keys.screen") + ": File too large");
  EXPECT_EQ(Read("rec.keys"), "{#an earlier}1");
  EXPECT_EQ(Names(), std::vector<std::string>{"rec.keys"});
}

// A screen file the user may not write stays so, and so does the earlier
// recording. Root may write any file: the check runs as another user.
TEST_F(RecordingPlaceTest, AScreenTheUserMayNotWriteIsRefused) {
  Put("rec.keys", "{#an earlier}1");
  Put("rec.keys.screen", "earlier screen");
  std::filesystem::permissions(Path("rec.keys.screen"), std::filesystem::perms::owner_read);
  const auto check = [&] {
    std::string error;
    const bool opened = Open(Path("rec.keys"), error).open();
    return !opened && error == "cannot write " + Path("rec.keys.screen") + ": Permission denied";
  };
  if (::geteuid() == 0) {
    for (const std::string& name : Names()) {
      ASSERT_EQ(::chown(Path(name).c_str(), testlib::kNobody, testlib::kNobody), 0);
    }
    ASSERT_EQ(::chown(folder_.c_str(), testlib::kNobody, testlib::kNobody), 0);
  }
  EXPECT_EQ(testlib::AsAnOrdinaryUser([&] { return check() ? 0 : 1; }), 0)
      << "refused as an ordinary user";
  EXPECT_EQ(Read("rec.keys"), "{#an earlier}1");
  EXPECT_EQ(Read("rec.keys.screen"), "earlier screen");
}

// A full disk (the file-size limit makes one) in the middle of a session:
// the recording ends with the last event written whole, and replays.
TEST_F(SessionRecorderTest, AFullDiskEndsTheRecordingAtItsLastWholeEvent) {
  SessionRecorder recorder(input_, files_, start_, 0, 0);
  Take(recorder, Key(0x0231), 1'000);
  Take(recorder, Key(0x0332), 1'000);
  const std::string before = Read(path_);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  rlimit small = limit;
  small.rlim_cur = before.size() + 5;  // "{Wait:1}{Right}" fits only in part
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Take(recorder, Key(0x4D00), 1'000);
  Take(recorder, Key(0x0231), 1'000);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_EQ(Read(path_), before);
  EXPECT_EQ(files_.problem(), "could not write all of the recording to " + path_ +
                                  ": File too large; it ends with the last key written whole");
  const PcsimParse parse = ParsePcsimOptions({"--keys-file", path_});
  ASSERT_TRUE(parse.ok) << parse.error;
  EXPECT_EQ(parse.options.scenario.keys.size(), 4u);  // two pauses, two keys
}

// The screen file could not be put in place when the recording began: the
// recording goes on, and its head says it has no screen.
TEST_F(SessionRecorderTest, WithoutItsScreenTheRecordingSaysSo) {
  std::filesystem::create_directories(path_ + ".screen");  // the rename cannot replace it
  SessionRecorder recorder(input_, files_, start_, 0, 0);
  Take(recorder, Key(0x0231), 1'000);
  const std::string text = Read(path_);
  EXPECT_NE(text.find("{#the host screen could not be written beside this recording; the replay "
                      "starts on a blank screen}\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("--screen"), std::string::npos);
  EXPECT_NE(files_.screen_problem().find("the recording has no host screen"), std::string::npos);
  EXPECT_EQ(files_.problem(), "");
  EXPECT_TRUE(ParsePcsimOptions({"--keys-file", path_}).ok);
}

// A FIFO's reader that takes nothing: each wait for it is the terminal's
// (where the quit key ends the program), and after the bound the recording
// stops while the program goes on.
TEST_F(SessionRecorderTest, AFifoReaderThatStallsStopsTheRecording) {
  const std::string fifo = (folder_ / "fifo.keys").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  std::string error;
  term::RecordingFiles files =
      term::RecordingFiles::Open(fifo, std::vector<uint8_t>(4000, 0x07), kStall, error);
  ASSERT_TRUE(files.open()) << error;
  int shown = 0;
  int waits = 0;
  files.SetBeforeWait([&] { ++shown; });
  files.SetWaiter([&](int fd, short events, std::chrono::milliseconds timeout) {
    ++waits;
    pollfd ready{fd, events, 0};
    return ::poll(&ready, 1, static_cast<int>(timeout.count())) > 0;
  });
  SessionRecorder recorder(input_, files, start_, 0, 0);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000 && files.problem().empty(); ++i) Take(recorder, Key(0x1C0A), 0);
  EXPECT_EQ(files.problem(),
            "the reader of " + fifo + " took nothing for 0.2 s; the keys after were not recorded");
  EXPECT_EQ(shown, 1);
  EXPECT_GE(waits, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The quit key, as the terminal's wait throws it, ends the wait at once.
  term::RecordingFiles quit =
      term::RecordingFiles::Open(fifo, std::vector<uint8_t>(4000, 0x07), kStall, error);
  ASSERT_TRUE(quit.open()) << error;
  quit.SetWaiter(
      [](int, short, std::chrono::milliseconds) -> bool { throw std::runtime_error("quit"); });
  ASSERT_TRUE(quit.Begin());
  EXPECT_THROW(quit.WriteEvent(std::string(8192, '1')), std::runtime_error);
  ::close(reader);
}

}  // namespace
}  // namespace apps
