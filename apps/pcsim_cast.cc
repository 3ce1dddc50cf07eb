#include "apps/pcsim_cast.h"

#include <cstdio>
#include <memory>
#include <span>

#include "files/whole_file.h"
#include "messages/printable.h"
#include "picture/png_writer.h"
#include "sim/report.h"
#include "term/display/terminal_display.h"
#include "term/display/terminfo.h"

namespace apps {
namespace {

constexpr const char* kTerminal = "xterm-256color";
constexpr int kColumns = 80;
constexpr int kRows = 25;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// What was written to `file` from `from` on. The display writes at the
// file's end, where the reading leaves it.
std::string BytesFrom(FILE* file, size_t from) {
  std::fflush(file);
  std::string bytes;
  if (std::fseek(file, static_cast<long>(from), SEEK_SET) == 0) {
    char buffer[8192];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  }
  std::fseek(file, 0, SEEK_END);
  return bytes;
}

std::string Event(uint64_t at_us, const std::string& bytes) {
  char seconds[32];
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
  const std::optional<term::Terminfo> caps = term::Terminfo::Load(kTerminal);
  if (!caps || caps->cup.empty()) {
    error = std::string("the terminal entry ") + kTerminal +
            " is not installed (Debian's ncurses-base has it)";
    return {};
  }
  const std::unique_ptr<FILE, FileCloser> sink(std::tmpfile());
  if (!sink) {
    error = "no temporary file for the terminal's bytes";
    return {};
  }
  term::TerminalDisplay::Options options;
  options.out = sink.get();
  options.term_type = kTerminal;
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
    std::string bytes = BytesFrom(sink.get(), sent);
    sent += bytes.size();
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
  if (cast.empty()) {
    error = "--cast " + messages::Name(path) + ": " + error;
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(cast.data());
  return files::WriteWhole(path, std::span<const uint8_t>(bytes, cast.size()), error);
}

}  // namespace apps
