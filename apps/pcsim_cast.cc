/*
 * Replays the run's screens through a real terminal display that writes into memory, and turns
 * what each screen added into one timed cast event. The display sees the screens in order, because
 * what it sends may depend on what it showed before. The text is built whole in memory and handed
 * to the file writer only if it stayed within the limit.
 */
#include "apps/pcsim_cast.h"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "files/whole_file.h"
#include "messages/printable.h"
#include "picture/png_writer.h"
#include "sim/report.h"
#include "term/display/built_in_terminals.h"
#include "term/display/terminal_display.h"
#include "term/display/terminfo.h"

namespace apps {
namespace {

constexpr const char* kTerminal = "xterm-256color";
constexpr int kColumns = 80;
constexpr int kRows = 25;

// The display's bytes, kept in memory: no file to fill or to limit.
class MemorySink {
 public:
  MemorySink() : file_(::open_memstream(&data_, &size_)) {}
  ~MemorySink() {
    // Closing comes first: the stream may still write to the buffer until then, and afterwards the
    // buffer is the caller's to free.
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  // The stream holds the addresses of data_ and size_, so a copy would share a stream that updates
  // the first object.
  MemorySink(const MemorySink&) = delete;
  MemorySink& operator=(const MemorySink&) = delete;
  FILE* file() const { return file_; }
  // What was written from `from` on.
  std::string BytesFrom(size_t from) {
    // The buffer's address and size are up to date only after a flush, and the next write may move
    // the buffer.
    std::fflush(file_);
    return from < size_ ? std::string(data_ + from, size_ - from) : std::string();
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  FILE* file_;
};

std::string Event(uint64_t at_us, const std::string& bytes) {
  char seconds[32];
  // The fraction is padded to six digits: 1050000 us becomes 1.050000, not 1.50000.
  std::snprintf(seconds, sizeof seconds, "%llu.%06llu",
                static_cast<unsigned long long>(at_us / 1'000'000),
                static_cast<unsigned long long>(at_us % 1'000'000));
  return std::string("[") + seconds + ", \"o\", " + sim::JsonString(bytes) + "]\n";
}

}  // namespace

std::string CastOf(const sim::Outcome& outcome, size_t max_bytes, std::string& error) {
  if (std::string why = term::Terminfo::Unavailable(); !why.empty()) {
    error = std::move(why);
    return {};
  }
  MemorySink sink;
  if (sink.file() == nullptr) {
    error = "no memory for the terminal's bytes";
    return {};
  }
  term::TerminalDisplay::Options options;
  options.out = sink.file();
  options.term_type = kTerminal;
  // The terminal the header names, as built in: the local terminfo
  // database (TERMINFO, ~/.terminfo) has no say in the cast's bytes.
  options.description = &term::Xterm256Color();
  options.utf8 = true;
  options.fixed_rows = kRows;
  options.fixed_columns = kColumns;
  options.program_name = "pcsim";
  term::TerminalDisplay display(options);

  std::string cast = std::string("{\"version\": 2, \"width\": ") + std::to_string(kColumns) +
                     ", \"height\": " + std::to_string(kRows) + ", \"env\": {\"TERM\": \"" +
                     kTerminal + "\"}}\n";
  size_t sent = 0;
  const auto add = [&](uint64_t at_us) {
    std::string bytes = sink.BytesFrom(sent);
    sent += bytes.size();
    // A screen that made the display send nothing gets no event.
    if (bytes.empty()) return true;
    cast += Event(at_us, bytes);
    if (cast.size() > max_bytes) {
      error = "more than " + std::to_string(max_bytes) + " bytes";
      return false;
    }
    return true;
  };
  for (const sim::TimedFrame& frame : outcome.frames) {
    display.Show(frame.screen.View());
    if (!add(frame.at_us)) return {};
  }
  // Stopping sends the closing bytes, so it must come before the last add.
  display.Stop();
  const uint64_t end = outcome.frames.empty()
                           ? outcome.elapsed_us
                           : std::max(outcome.elapsed_us, outcome.frames.back().at_us);
  if (!add(end)) return {};
  return cast;
}

bool WriteCast(const sim::Outcome& outcome, const std::string& path, size_t max_bytes,
               std::string& error) {
  const std::string cast = CastOf(outcome, max_bytes, error);
  // A finished cast holds at least its header line, so empty text can only mean failure.
  if (cast.empty()) {
    error = "--cast " + messages::Name(path) + ": " + error;
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(cast.data());
  return files::WriteWhole(path, std::span<const uint8_t>(bytes, cast.size()), error);
}

}  // namespace apps
