// The paper a printed form is laid out on, and where the paper comes from
// when the user names none: the system's /etc/papersize, the locale's
// LC_PAPER, else A4 (the order form is 9 inches of 80 columns, so only
// papers that hold it whole are offered).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace paper {

struct Paper {
  std::string_view name;  // "A4", "Letter": for messages
  double width_pt = 0;    // PostScript points, 72 an inch
  double height_pt = 0;
};

// The paper of a name as /etc/papersize and QUILLA_PAPER write it ("a4",
// "letter", "legal", in any case, blanks around it ignored); nothing for
// any other name.
std::optional<Paper> PaperNamed(std::string_view name);

// "a4, letter or legal": the names PaperNamed takes, for messages.
std::string PaperNames();

// The paper of a locale's LC_PAPER measures, in millimetres (as glibc keeps
// them); nothing when they are none of the papers.
std::optional<Paper> PaperOfMillimetres(int width_mm, int height_mm);

// The first name in the text of /etc/papersize: its first line that is
// neither empty nor a comment (#), trimmed.
std::string FirstPaperName(std::string_view papersize_file);

struct PaperChoice {
  Paper paper;
  std::string source;  // "QUILLA_PAPER", "/etc/papersize", "LC_PAPER", "the default"
};

// Where the host's paper is read from; the real ones by default, others in tests.
struct PaperSources {
  std::optional<std::string> papersize_file;     // the text of /etc/papersize, if it can be read
  std::optional<std::pair<int, int>> locale_mm;  // LC_PAPER's width and height in mm
};

// The paper: `named` (QUILLA_PAPER's) when given, else /etc/papersize's
// when it names a paper, else LC_PAPER's when it is one, else A4.
PaperChoice ChoosePaper(const std::optional<Paper>& named, const PaperSources& sources);

// /etc/papersize and the LC_PAPER of the environment's locale (LC_ALL,
// else LC_PAPER, else LANG; none for C and POSIX), as they are on this host.
PaperSources HostPaperSources();

}  // namespace paper
