/*
 * Runs orderform in a tmux shell and gathers what it did through files in a fresh folder, which is
 * also the shell's working folder. SetUp makes the folder, links the program into it and starts
 * the session that Run types into. The expected form comes from a headless run instead, and the
 * expected error report is worked out from that form.
 */
#include "tests/term/orderform_pane.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "orderform/orderform_main.h"
#include "sim/scenario.h"
#include "testing/needs_tool.h"

namespace term_test {

void OrderformPaneTest::SetUp() {
  QA_NEEDS(std::system("command -v tmux >/dev/null 2>&1") == 0, "tmux is not installed");
  std::string pattern = ::testing::TempDir();
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += "/quilla-print-XXXXXX";
  // mkdtemp fills in the X's in place, so the pattern then holds the real path.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
  ASSERT_EQ(symlink(ORDERFORM_PATH, Path("orderform").c_str()), 0);
  session_ = std::make_unique<TmuxSession>(80, 25, "C.UTF-8", folder_);
  ASSERT_TRUE(session_->ok()) << "the shell in tmux did not start";
}

void OrderformPaneTest::TearDown() {
  session_.reset();
  // Empty when SetUp stopped before the folder was made. The chmod lets rm empty folders a test
  // made read-only.
  if (!folder_.empty())
    std::system(("chmod -R u+w '" + folder_ + "'; rm -rf '" + folder_ + "'").c_str());
}

std::string OrderformPaneTest::Read(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void OrderformPaneTest::Put(const std::string& name, const std::string& text) const {
  std::ofstream(Path(name), std::ios::binary) << text;
}

bool OrderformPaneTest::Exists(const std::string& name) const {
  // lstat, so a dangling symbolic link counts as existing.
  struct stat st {};
  return lstat(Path(name).c_str(), &st) == 0;
}

OrderformRun OrderformPaneTest::Run(const std::string& command,
                                    const std::function<void(TmuxSession&)>& while_waiting,
                                    bool quit) {
  // A code left by an earlier Run would look like this command's end.
  for (const char* name : {"rc.txt", "out.txt", "err.txt"}) unlink(Path(name).c_str());
  // Clearing the pane keeps an earlier prompt from matching.
  session_->Type("clear; " + command + " > out.txt 2> err.txt; echo $? > rc.txt", true);
  OrderformRun run;
  bool ended = false;
  run.prompted = session_->WaitFor([&](const std::vector<std::string>& pane) {
    // A command refused before its prompt ends the wait here, and no key is pressed.
    if (Exists("rc.txt")) {
      ended = true;
      return true;
    }
    for (const std::string& row : pane) {
      if (row.find("press any key when ready") != std::string::npos) return true;
    }
    return false;
  }) && !ended;
  if (run.prompted) {
    session_->Press(quit ? "-H 1c" : "Space");  // 1Ch: Ctrl-\, the quit key
    if (while_waiting) while_waiting(*session_);
  }
  // The shell writes the code once the program has ended.
  if (Eventually([&] { return Read("rc.txt").find('\n') != std::string::npos; })) {
    run.exit_code = std::atoi(Read("rc.txt").c_str());
  }
  run.out = Read("out.txt");
  run.err = Read("err.txt");
  return run;
}

const std::string& ExpectedForm() {
  static const std::string form = [] {
    sim::Scenario scenario;
    scenario.keys = sim::Keys(" ");
    const sim::Outcome outcome = sim::RunScenario(&orderform::Main, scenario);
    return std::string(outcome.printed.begin(), outcome.printed.end());
  }();
  return form;
}

std::string ReportAt(int code, size_t offset) {
  const std::string& form = ExpectedForm();
  size_t line = 1;
  for (size_t i = 0; i < offset && i < form.size(); ++i) line += form[i] == '\n' ? 1 : 0;
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at 0002:%04zX.\n", code, line);
  return text;
}

}  // namespace term_test
