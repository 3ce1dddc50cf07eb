// A private tmux server with one pane, for driving the programs as a person
// at a terminal would: keys in with send-keys, the screen out with
// capture-pane.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace term_test {

std::string ShellQuote(const std::string& text);

class TmuxSession {
 public:
  // A pane of `columns` x `rows` running a plain shell in `folder`, with
  // LANG as given.
  TmuxSession(int columns, int rows, const std::string& lang, const std::string& folder);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool ok() const { return ok_; }
  // tmux with these arguments (already quoted); returns what it printed.
  std::string Tmux(const std::string& arguments) const;
  // Types text literally, then optionally Enter.
  void Type(const std::string& text, bool enter = false) const;
  // Presses keys by tmux name ("F5", "Up", "C-c", "Enter").
  void Press(const std::string& keys) const;
  // The pane's rows as UTF-8 text; with escapes, SGR colour sequences too.
  std::vector<std::string> Pane(bool escapes = false) const;
  std::string PaneText() const;
  // Polls the pane until `done` holds, up to `timeout`.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool WaitForText(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void Resize(int columns, int rows) const;
  // The server's socket name (tmux -L), for a client of its own.
  const std::string& socket() const { return socket_; }

 private:
  std::string socket_;
  std::string socket_path_;  // the server's socket file, removed with it
  std::string config_;
  bool ok_ = false;
};

// The part of a UTF-8 row from 0-based column `col`, `count` characters long.
std::string Cells(const std::string& row, int col, int count);

// Waits until `done` holds, polling, up to `timeout`.
bool Eventually(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace term_test
