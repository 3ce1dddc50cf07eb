// The fixture of the end-to-end tests: a folder of its own for each test,
// the programs linked into it by short names, and a private tmux server
// whose pane runs a plain shell there.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/needs_tool.h"
#include "tests/term/tmux_session.h"

namespace term_test {

using Rows = std::vector<std::string>;

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QA_NEEDS(system("command -v tmux >/dev/null 2>&1") == 0, "tmux is not installed");
    std::string temp = ::testing::TempDir();
    while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
    // A new folder every time: one left by an earlier failed run (kept to be
    // looked at) is never taken over.
    std::string name = temp + "/quilla-e2e-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr) << name;
    folder_ = name;
    // The shell starts in the folder; short names there keep every command
    // line on one row of the pane, wherever the build lives.
    for (const auto& [name, path] :
         {std::pair{"term_probe", TERM_PROBE_PATH}, std::pair{"calc", CALC_PATH},
          std::pair{"orderform", ORDERFORM_PATH}}) {
      const std::string link = folder_ + "/" + name;
      ASSERT_EQ(symlink(path, link.c_str()), 0) << link;
    }
  }

  // A test that passed leaves nothing behind; a failed one keeps its folder
  // (the files it made, the printer's output) to be looked at.
  void TearDown() override {
    session_.reset();
    if (!folder_.empty() && !HasFailure()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  TmuxSession& Start(int columns = 80, int rows = 25, const std::string& lang = "C.UTF-8") {
    session_ = std::make_unique<TmuxSession>(columns, rows, lang, folder_);
    EXPECT_TRUE(session_->ok()) << "the shell in tmux did not start";
    return *session_;
  }

  // Runs a command line in the pane, then prints its exit code as "rc=N".
  void Launch(const std::string& command) {
    session_->Type("clear", true);
    session_->WaitFor([](const Rows& p) { return !p.empty() && p[0] == "$ "; });
    session_->Type(command + "; echo rc=$?", true);
  }

  // The exit code printed after the program, or -1 if it did not end in time.
  int ExitCode(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    int code = -1;
    session_->WaitFor(
        [&code](const Rows& pane) {
          for (const std::string& row : pane) {
            // A command line that wrapped can put "rc=$?" at the start of a row,
            // and after a resize the shell's "rc=N" can land on the rest of an
            // old row: the code is the digits right after "rc=".
            if (row.rfind("rc=", 0) != 0) continue;
            const char* first = row.data() + 3;
            const char* last = row.data() + row.size();
            int value = 0;
            const auto [end, ec] = std::from_chars(first, last, value);
            if (ec != std::errc() || end == first) continue;
            code = value;
            return true;
          }
          return false;
        },
        timeout);
    return code;
  }

  std::string File(const std::string& name) const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string folder_;
  std::unique_ptr<TmuxSession> session_;
};

inline bool HasRow(const Rows& pane, const std::string& text) {
  for (const std::string& row : pane) {
    if (row == text) return true;
  }
  return false;
}

// The pane's text as words separated by single spaces, wherever its lines broke.
inline std::string Words(const Rows& pane) {
  std::string words;
  for (const std::string& row : pane) {
    std::istringstream in(row);
    std::string word;
    while (in >> word) words += (words.empty() ? "" : " ") + word;
  }
  return words;
}

// The line settings now against those saved in the file "before" (stty -g).
// The answer is made from a variable, so that no row of the command line as
// typed (wrapped in a narrow pane) can read like it.
inline bool Sane(TmuxSession& t) {
  t.Type("stty -g > after; cmp -s before after && r=same || r=changed; echo \"terminal: $r\"",
         true);
  return t.WaitFor([](const Rows& p) {
    return HasRow(p, "terminal: same") || HasRow(p, "terminal: changed");
  }) && HasRow(t.Pane(), "terminal: same");
}

inline const std::string kProbe = "./term_probe";
inline const std::string kCalc = "./calc";
inline const std::string kOrderform = "./orderform";

inline const char* const kStatusHint = "Press F5 to reposition Calculator.  Esc to Quit.";

}  // namespace term_test
