// pcsim's whole command line: any options and values, and the files they
// name given as bytes, at sizes around their limits. Whatever comes, pcsim
// ends with one of its own exit codes and short messages with nothing a
// terminal would obey in them, and the last resort (exit 70, an exception
// nothing else caught) is never reached.
//
// The input is text up to its first zero byte, one argument a line; then,
// for the key file, the screen file and the executable in turn, a size
// mode byte, a two-byte length and that many bytes. Arguments "@keys",
// "@screen", "@exe", "@dir", "@zero", "@null", "@missing", "@huge",
// "@out.png" and "@snaps" stand for the files of the run's own folder (and
// /dev/zero, /dev/null); the value of an option that names a file is
// always one of them, so that the fuzzer writes nowhere else.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/pcsim_run.h"
#include "emu/com_runner.h"
#include "messages/printable.h"

namespace {

namespace fs = std::filesystem;

// Small limits, so that files just under, at and over them are cheap to
// make and a run never takes long.
apps::PcsimLimits FuzzLimits() {
  apps::PcsimLimits limits;
  limits.input.key_script_bytes = 4096;
  limits.input.snapshots = 4;
  limits.cpu.stretch_us = 20'000;
  limits.cpu.services_without_progress = 2'000;
  limits.waiting_us = 60'000'000;  // a polling program's minute of pauses
  return limits;
}

// The run's own folder, made once and removed when the fuzzer ends.
struct Workspace {
  fs::path root;
  Workspace() {
    root = fs::temp_directory_path() / ("pcsim_fuzz_" + std::to_string(getpid()));
    fs::create_directories(root / "dir");
    // Over every limit, refused by its size before it is read.
    std::ofstream(root / "huge");
    fs::resize_file(root / "huge", 64 << 20);
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string Path(std::string_view name) const { return (root / name).string(); }
};

const Workspace& Space() {
  static const Workspace space;
  return space;
}

// The paths an argument "@NAME" stands for; nothing for any other argument.
std::string Resolve(std::string_view token) {
  if (token == "@zero") return "/dev/zero";
  if (token == "@null") return "/dev/null";
  for (std::string_view name :
       {"keys", "screen", "exe", "dir", "missing", "huge", "out.png", "snaps"}) {
    if (token.size() == name.size() + 1 && token[0] == '@' && token.substr(1) == name) {
      return Space().Path(name);
    }
  }
  return {};
}

constexpr std::array<std::string_view, 7> kFileOptions = {
    "--png-snapshots", "--keys-file", "--screen", "--exe", "--png", "--apng", "--cast"};

// Every option that names a file gets one of the run's own; an argument
// that merely starts like one is taken for it.
void KeepFilesInTheWorkspace(std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    for (std::string_view option : kFileOptions) {
      if (!args[i].starts_with(option)) continue;
      args[i] = std::string(option);
      if (i + 1 < args.size()) {
        std::string path = Resolve(args[i + 1]);
        if (path.empty()) path = Space().Path(args[i + 1].size() % 2 ? "keys" : "out.png");
        args[++i] = path;
      }
      break;
    }
  }
}

// One file from the input: its bytes, and a size mode that repeats them up
// to one under, exactly at, or one over its limit.
void WriteFile(std::string_view& rest, const std::string& path, size_t limit) {
  if (rest.size() < 3) {
    std::ofstream(path, std::ios::binary | std::ios::trunc);
    return;
  }
  const auto mode = static_cast<uint8_t>(rest[0]) % 4;
  size_t length = static_cast<uint8_t>(rest[1]) << 8 | static_cast<uint8_t>(rest[2]);
  rest.remove_prefix(3);
  length = std::min(length, rest.size());
  std::string bytes(rest.substr(0, length));
  rest.remove_prefix(length);
  if (mode != 0 && !bytes.empty()) {
    const size_t size = limit - 2 + mode;
    std::string grown;
    while (grown.size() < size) grown += bytes;
    grown.resize(size);
    bytes = std::move(grown);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

[[noreturn]] void Fail(const char* what, const std::vector<std::string>& args, int status,
                       const std::string& err) {
  std::fprintf(stderr, "pcsim_fuzz: %s (exit %d)\n", what, status);
  for (const std::string& arg : args) {
    std::fprintf(stderr, "  arg: %s\n", messages::Printable(arg).c_str());
  }
  std::fprintf(stderr, "stderr:\n%s\n", messages::Printable(err).c_str());
  std::abort();
}

bool Has(const std::vector<std::string>& args, std::string_view option) {
  for (const std::string& arg : args) {
    if (arg == option) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string_view text = input.substr(0, zero);
  std::string_view rest = zero == std::string_view::npos ? "" : input.substr(zero + 1);

  std::vector<std::string> args;
  for (size_t at = 0; at <= text.size() && !text.empty();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    args.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (std::string& arg : args) {
    if (const std::string path = Resolve(arg); !path.empty()) arg = path;
  }
  KeepFilesInTheWorkspace(args);

  const apps::PcsimLimits limits = FuzzLimits();
  WriteFile(rest, Space().Path("keys"), limits.input.key_script_bytes);
  WriteFile(rest, Space().Path("screen"), limits.input.screen_bytes);
  WriteFile(rest, Space().Path("exe"), emu::ComRunner::kImageLimit);

  std::ostringstream out, err;
  const int status = apps::RunPcsim(args, out, err, limits);
  const std::string messages = err.str();

  if (status == apps::kExitInternalError)
    Fail("the last resort was reached", args, status, messages);
  if (status < 0 || status > 3) Fail("an exit code pcsim does not have", args, status, messages);
  if (status == apps::kExitProgramFault && !Has(args, "--exe")) {
    Fail("a program fault without --exe", args, status, messages);
  }
  if (status == apps::kExitPictureFailed && !Has(args, "--png") && !Has(args, "--png-snapshots") &&
      !Has(args, "--apng") && !Has(args, "--cast")) {
    Fail("a picture failure without pictures", args, status, messages);
  }
  if (status == apps::kExitBadInput && (messages.empty() || !out.str().empty())) {
    Fail("bad input without a message, or with output", args, status, messages);
  }
  if (status == 0 && out.str().empty()) Fail("success without output", args, status, messages);
  if (messages.size() > 600) Fail("a message too long", args, status, messages);
  size_t line = 0;
  for (char c : messages) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) {
      Fail("a control character in a message", args, status, messages);
    }
    line = c == '\n' ? 0 : line + 1;
    if (line > 200) Fail("a message line too long", args, status, messages);
  }
  return 0;
}
