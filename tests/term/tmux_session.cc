/*
 * Runs a private tmux server with one bash in it, so that a test can drive the shell as a person
 * at a terminal would. Keys go in and the screen comes back as text through tmux command lines,
 * each run with popen. Nothing announces a change on the screen, so waiting means capturing it
 * again and again until a condition holds or time runs out. The constructor has to set the socket
 * name and the configuration path before its first command, because the command lines are built
 * from both.
 */
#include "tests/term/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "messages/utf8.h"

namespace term_test {
namespace {

// Keeps socket names apart when one process opens several sessions on the same folder.
std::atomic<int> g_sessions{0};

// The exit status is dropped, and a failed popen gives the same empty string as a silent command,
// so callers can judge only by the output.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace

// A quote inside the text closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. The result can itself be quoted again for a nested shell.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

TmuxSession::TmuxSession(int columns, int rows, const std::string& lang,
                         const std::string& folder) {
  // The folder's own unique ending keeps a server an earlier run left
  // behind from being taken over.
  const std::string unique = folder.size() > 6 ? folder.substr(folder.size() - 6) : folder;
  socket_ =
      "quilla-e2e-" + std::to_string(getpid()) + "-" + unique + "-" + std::to_string(g_sessions++);
  config_ = folder + "/tmux.conf";
  {
    // The block closes the stream, so the settings are on disk before the first tmux command reads
    // them.
    std::ofstream conf(config_);
    conf << "set -g status off\n"
            "set -g default-terminal tmux-256color\n"
            "set -g escape-time 0\n"
            "set -g remain-on-exit off\n"
            "set -g history-limit 0\n";
  }
  const std::string shell =
      "cd " + ShellQuote(folder) + " && PS1='$ ' exec bash --norc --noprofile";
  Tmux("new-session -d -s e2e -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " -e LANG=" + ShellQuote(lang) + " -e LC_ALL= " + ShellQuote(shell));
  // The prompt at the top left shows that bash is ready for keys; if it does not come in time, ok_
  // stays false.
  ok_ = WaitFor([](const std::vector<std::string>& pane) {
    return !pane.empty() && pane[0].rfind("$", 0) == 0;
  });
  // Asked for now because the destructor needs the path after the server is gone.
  socket_path_ = Tmux("display-message -p '#{socket_path}'");
  while (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
}

TmuxSession::~TmuxSession() {
  Tmux("kill-server");
  unlink(config_.c_str());
  if (!socket_path_.empty()) unlink(socket_path_.c_str());
}

std::string TmuxSession::Tmux(const std::string& arguments) const {
  // The server reads UTF-8 from the programs whatever the pane's locale is.
  return RunCommand("LANG=C.UTF-8 LC_ALL= tmux -u -L " + socket_ + " -f " + ShellQuote(config_) +
                    " " + arguments + " 2>/dev/null");
}

void TmuxSession::Type(const std::string& text, bool enter) const {
  // With -l the text is typed letter by letter; without it, as in Press, a word such as Enter
  // names a key.
  Tmux("send-keys -t e2e -l " + ShellQuote(text));
  if (enter) Press("Enter");
}

void TmuxSession::Press(const std::string& keys) const {
  Tmux("send-keys -t e2e " + keys);
}

std::vector<std::string> TmuxSession::Pane(bool escapes) const {
  const std::string text = Tmux(std::string("capture-pane -p -N -t e2e") + (escapes ? " -e" : ""));
  std::vector<std::string> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  return rows;
}

std::string TmuxSession::PaneText() const {
  std::string all;
  for (const std::string& row : Pane()) all += row + "\n";
  return all;
}

// The condition is tried before the clock is read, so even a zero timeout gets one look at the
// pane.
bool TmuxSession::WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                          std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done(Pane())) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

// The text must lie within one row: a match broken by line wrapping is not found.
bool TmuxSession::WaitForText(const std::string& text, std::chrono::milliseconds timeout) const {
  return WaitFor(
      [&text](const std::vector<std::string>& pane) {
        for (const std::string& row : pane) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

void TmuxSession::Resize(int columns, int rows) const {
  Tmux("resize-window -t e2e -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

// Columns count characters, not bytes. For the row "ab", column 1 and count 3, one character is
// taken and two blanks are added, giving "b  "; a column past the end gives only blanks.
std::string Cells(const std::string& row, int col, int count) {
  // Walks UTF-8 characters, one cell each.
  size_t i = 0;
  int at = 0;
  auto next = [&row](size_t k) { return k + messages::DecodeUtf8Whole(row, k).length; };
  while (i < row.size() && at < col) {
    i = next(i);
    ++at;
  }
  const size_t begin = i;
  int taken = 0;
  while (i < row.size() && taken < count) {
    i = next(i);
    ++taken;
  }
  std::string part = row.substr(begin, i - begin);
  part.append(static_cast<size_t>(count - taken), ' ');  // capture drops trailing blanks
  return part;
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace term_test
