// The display's own choices, on a terminal that is a file: the characters a
// single-byte locale shows as themselves, frames held back while input
// waits (pasted keys draw one frame a read of the terminal at most), and
// what the calculator's box costs moved sideways.
#include "term/display/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/calc_main.h"
#include "pc/machine/clocks.h"
#include "pc/machine/machine.h"
#include "runtime/run_time.h"
#include "term/input/poll_watch.h"
#include "term/input/term_input.h"
#include "term/input/terminal_clock.h"
#include "term/input/tty_line.h"
#include "testing/event_stream.h"
#include "testing/screens.h"

namespace term {
namespace {

std::string ReadAll(FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string bytes;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  return bytes;
}

TEST(TerminalDisplayTest, ASingleByteLocaleShowsTheCharactersItHas) {
  // An ISO-8859-1 locale of our own, built from the system's locale sources.
  const std::string folder = ::testing::TempDir() + "/locales." + std::to_string(getpid());
  mkdir(folder.c_str(), 0700);
  ASSERT_EQ(
      system(("localedef -i en_US -f ISO-8859-1 " + folder + "/en_US.ISO-8859-1 >/dev/null 2>&1")
                 .c_str()),
      0)
      << "localedef (Debian's locales) builds the test's locale";
  setenv("LOCPATH", folder.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "en_US.ISO-8859-1"), nullptr);

  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  {
    TerminalDisplay::Options options;
    options.out = out;
    options.term_type = "xterm-256color";
    options.utf8 = false;
    options.fixed_rows = 25;
    options.fixed_columns = 80;
    TerminalDisplay display(options);
    std::vector<uint8_t> cells(4000);
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
    // é, ½ and ü are Latin-1's too; the smiley and the corner are not.
    const uint8_t kBytes[] = {0x82, 0xAB, 0x81, 0x01, 0xC9};
    for (size_t i = 0; i < sizeof kBytes; ++i) cells[(10 * 80 + i) * 2] = kBytes[i];
    pc::machine::VideoView view;
    view.cells = cells;
    display.Present(view);
    display.Stop();
  }
  const std::string bytes = ReadAll(out);
  std::fclose(out);
  std::fclose(in);
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  system(("rm -rf " + folder).c_str());

  EXPECT_NE(bytes.find("\xE9\xBD\xFC"), std::string::npos);  // as themselves, side by side
  EXPECT_EQ(bytes.find("eu"), std::string::npos);            // not their ASCII stand-ins
  // The smiley's stand-in, then the corner from the line-drawing set.
  EXPECT_NE(bytes.find("\xFCo"), std::string::npos);
}

size_t SizeOf(FILE* file) {
  std::fflush(file);
  struct stat st {};
  fstat(fileno(file), &st);
  return static_cast<size_t>(st.st_size);
}

TerminalDisplay::Options SinkOptions(FILE* out) {
  TerminalDisplay::Options options;
  options.out = out;
  options.term_type = "xterm-256color";
  options.fixed_rows = 25;
  options.fixed_columns = 80;
  return options;
}

TEST(TerminalDisplayTest, AFrameWaitsWhileInputWaitsAndIsDrawnWhenItIsTaken) {
  std::setlocale(LC_ALL, "C.UTF-8");
  FILE* out = std::tmpfile();
  {
    TerminalDisplay display(SinkOptions(out));
    bool pending = true;
    display.SetInputPending([&pending] { return pending; });
    std::vector<uint8_t> cells(4000, 0x07);
    for (size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ';
    cells[0] = 'A';
    pc::machine::VideoView view;
    view.cells = cells;
    display.Present(view);
    EXPECT_EQ(SizeOf(out), 0u) << "drawn while a key waited";
    display.Flush();  // the key was taken, and there is nothing more
    const size_t first = SizeOf(out);
    EXPECT_GT(first, 0u);
    EXPECT_EQ(display.frames_sent(), 1u);
    cells[2] = 'B';
    display.Present(view);
    EXPECT_EQ(SizeOf(out), first);
    pending = false;
    cells[4] = 'C';
    display.Present(view);  // nothing waits: drawn at once, the B with it
    EXPECT_EQ(display.frames_sent(), 2u);
    EXPECT_NE(ReadAll(out).find("BC"), std::string::npos);
    display.Flush();  // nothing held back
    EXPECT_EQ(display.frames_sent(), 2u);
  }
  std::fclose(out);
  std::setlocale(LC_ALL, "C");
}

TEST(TerminalDisplayTest, PastedKeysDrawAFrameARead) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // 5,000 digits, then Esc, waiting in the terminal's input (a pipe) when
  // the calculator starts.
  std::string typed;
  for (int i = 0; i < 5000; ++i) typed += static_cast<char>('1' + i % 9);
  typed += '\x1b';
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  fcntl(pipe_fds[1], F_SETPIPE_SZ, 1 << 16);
  ASSERT_EQ(write(pipe_fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  FILE* out = std::tmpfile();
  uint64_t frames = 0;
  uint64_t reads = 0;
  pc::machine::RunResult result;
  {
    TtyLine::Options line_options;
    line_options.fd = pipe_fds[0];
    TtyLine line(line_options);
    TerminalDisplay display(SinkOptions(out));
    TermInput::Options input_options;
    input_options.fd = pipe_fds[0];
    TermInput input(input_options, line, display);
    display.SetInputPending([&input] { return input.Pending(); });
    PollWatch watch;
    TerminalClock clock(line, input, watch);
    class NoSpeaker final : public pc::machine::Speaker {
     public:
      void Tone(uint64_t, uint32_t) override {}
    } speaker;
    pc::machine::MachineConfig config;
    config.screen.assign(4000, 0x07);
    for (size_t i = 0; i < config.screen.size(); i += 2) config.screen[i] = ' ';
    config.command_tail = {' ', '/', 'Q', 'X'};
    pc::machine::Machine machine(config,
                                 pc::machine::Devices{&display, &input, &speaker, nullptr, &clock});
    WatchingBus bus(machine, watch);
    std::vector<std::byte> heap(65536);
    runtime::RunTime run_time(bus, heap);
    result = machine.Run([&](pc::Bus&) { calc::Main(run_time); });
    display.Flush();
    frames = display.frames_sent();
    reads = line.reads();
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  std::fclose(out);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(result.end, pc::machine::RunEnd::kExited);
  EXPECT_GE(reads, 2u);  // 4,096 bytes a read at the most
  EXPECT_LE(frames, reads);
}

// What each key of `script` cost the calculator over `host` on an
// xterm-256color of 80 x 25: the bytes of the frames drawn after the
// program took it (index 0: the first frame).
std::vector<size_t> BytesAKey(const std::vector<uint8_t>& host, std::string_view script) {
  std::setlocale(LC_ALL, "C.UTF-8");
  const std::vector<pc::machine::InputEvent> events = testlib::EventsOf(script);
  testlib::StreamInput input(events);
  std::vector<size_t> bytes(events.size() + 1);
  FILE* out = std::tmpfile();
  {
    TerminalDisplay display(SinkOptions(out));
    class Counting final : public pc::machine::Display {
     public:
      Counting(TerminalDisplay& inner, FILE* out, const testlib::StreamInput& input,
               std::vector<size_t>& bytes)
          : inner_(inner), out_(out), input_(input), bytes_(bytes) {}
      void Present(const pc::machine::VideoView& view) override {
        const size_t before = SizeOf(out_);
        inner_.Present(view);
        bytes_[std::min(input_.released(), bytes_.size() - 1)] += SizeOf(out_) - before;
      }

     private:
      TerminalDisplay& inner_;
      FILE* out_;
      const testlib::StreamInput& input_;
      std::vector<size_t>& bytes_;
    } counting(display, out, input, bytes);
    class NoSpeaker final : public pc::machine::Speaker {
     public:
      void Tone(uint64_t, uint32_t) override {}
    } speaker;
    pc::machine::VirtualClock clock(pc::machine::Clock::Calendar{});
    pc::machine::MachineConfig config;
    config.screen = host;
    config.command_tail = {' ', '/', 'Q', 'X'};
    pc::machine::Machine machine(
        config, pc::machine::Devices{&counting, &input, &speaker, nullptr, &clock});
    display.SetStartView(machine.View());
    std::vector<std::byte> heap(65536);
    runtime::RunTime run_time(machine, heap);
    machine.Run([&](pc::Bus&) { calc::Main(run_time); });
    display.Stop();
  }
  std::fclose(out);
  std::setlocale(LC_ALL, "C");
  return bytes;
}

TEST(TerminalDisplayTest, TheBoxMovedSidewaysCostsAnInsertOrDeleteARow) {
  // The calculator's box has 19 rows. Moved along a row, each of them,
  // its frame rows too, is shifted by inserting and deleting characters:
  // over a blank host a line down and one insert or delete a row; over a
  // varied one, where the cells right of the box must stay, an insert, a
  // delete and the host's cell the box uncovers. Drawn again, a row costs
  // 20 to 60 bytes.
  struct Case {
    const char* host;
    std::vector<uint8_t> cells;
    size_t limit;  // bytes a move may cost
  };
  const Case kCases[] = {
      {"blank", testlib::FilledScreen(' ', 0x07), 19 * 6 + 20},
      {"varied", testlib::VariedHostScreen(), 19 * 20 + 20},
  };
  for (const Case& c : kCases) {
    const std::vector<size_t> bytes = BytesAKey(c.cells, "{F5}{Right}{Right}{Left}{Enter}{Esc}");
    const std::pair<size_t, const char*> kMoves[] = {{2, "right"}, {3, "right again"}, {4, "left"}};
    for (const auto& [key, move] : kMoves) {
      EXPECT_LE(bytes[key], c.limit) << "the move " << move << " over a " << c.host << " host";
    }
  }
}

}  // namespace
}  // namespace term
