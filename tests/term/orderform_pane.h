// orderform in a tmux pane as a person runs it, for the printer tests: a
// private folder, the command typed with its settings, a key pressed at
// the prompt, and what the run left behind.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "tests/term/tmux_session.h"

namespace term_test {

struct OrderformRun {
  bool prompted = false;  // the prompt was on the screen, and a key was pressed
  int exit_code = -1;     // -1: the command did not end in time
  std::string out;        // standard output
  std::string err;        // standard error
};

class OrderformPaneTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs `command` (a shell command line with ./orderform in it) in the
  // folder, with its standard output and error in files; presses Space once
  // the prompt shows (or the terminal's quit key, Ctrl-\, with `quit`).
  // `while_waiting` runs after the key, before the end.
  OrderformRun Run(const std::string& command,
                   const std::function<void(TmuxSession&)>& while_waiting = nullptr,
                   bool quit = false);
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string Read(const std::string& name) const;
  void Put(const std::string& name, const std::string& text) const;
  bool Exists(const std::string& name) const;

  std::string folder_;
  std::unique_ptr<TmuxSession> session_;
};

// What orderform prints on a ready printer, from the headless machine.
const std::string& ExpectedForm();

// The run time's report (with the terminal's line end) when the line that
// holds byte `offset` of the form is the one that fails.
std::string ReportAt(int code, size_t offset);

}  // namespace term_test
