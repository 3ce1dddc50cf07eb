#include "paper/paper_size.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace paper {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

struct KnownPaper {
  std::string_view key;  // as /etc/papersize writes it
  Paper paper;
  int width_mm;  // as LC_PAPER keeps it, whole millimetres
  int height_mm;
};

// clang-format off
constexpr std::array<KnownPaper, 3> kPapers = {{
    {"a4",     {"A4", 210 * kPointsPerMm, 297 * kPointsPerMm}, 210, 297},
    {"letter", {"Letter", 612, 792},                           216, 279},
    {"legal",  {"Legal", 612, 1008},                           216, 356},
}};
// clang-format on

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

// With the C library's streams: a C++ file stream would bring the whole
// of the C++ locales into calc and orderform, and their start-up with it.
std::optional<std::string> ReadSmallFile(const char* path) {
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return std::nullopt;
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), in));
  std::fclose(in);
  return text;
}

// A word of glibc's LC_PAPER: nl_langinfo hands it over in the bits of the
// pointer it returns, as the first member of a union with it.
int LangInfoWord(nl_item item, locale_t locale) {
  const char* value = nl_langinfo_l(item, locale);
  unsigned int word = 0;
  std::memcpy(&word, &value, sizeof word);
  return static_cast<int>(word);
}

std::optional<std::pair<int, int>> LocaleMillimetres() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_PAPER", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && *name != 0) break;
  }
  if (name == nullptr || *name == 0 || std::strcmp(name, "C") == 0 ||
      std::strcmp(name, "POSIX") == 0) {
    return std::nullopt;
  }
  const locale_t locale = newlocale(LC_PAPER_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return std::nullopt;  // not installed
  const std::pair<int, int> mm{LangInfoWord(_NL_PAPER_WIDTH, locale),
                               LangInfoWord(_NL_PAPER_HEIGHT, locale)};
  freelocale(locale);
  return mm;
}

}  // namespace

std::optional<Paper> PaperNamed(std::string_view name) {
  name = Trimmed(name);
  for (const KnownPaper& known : kPapers) {
    if (SameLetters(name, known.key)) return known.paper;
  }
  return std::nullopt;
}

std::string PaperNames() {
  std::string names;
  for (size_t i = 0; i < kPapers.size(); ++i) {
    if (i > 0) names += i + 1 == kPapers.size() ? " or " : ", ";
    names += kPapers[i].key;
  }
  return names;
}

std::optional<Paper> PaperOfMillimetres(int width_mm, int height_mm) {
  for (const KnownPaper& known : kPapers) {
    // glibc rounds Letter's 215.9 x 279.4 mm to whole ones; a locale of
    // another library may round otherwise.
    if (std::abs(width_mm - known.width_mm) <= 1 && std::abs(height_mm - known.height_mm) <= 1) {
      return known.paper;
    }
  }
  return std::nullopt;
}

std::string FirstPaperName(std::string_view papersize_file) {
  while (!papersize_file.empty()) {
    const size_t end = papersize_file.find('\n');
    const std::string_view line = Trimmed(papersize_file.substr(0, end));
    if (!line.empty() && line.front() != '#') return std::string(line);
    if (end == std::string_view::npos) break;
    papersize_file.remove_prefix(end + 1);
  }
  return {};
}

PaperChoice ChoosePaper(const std::optional<Paper>& named, const PaperSources& sources) {
  if (named) return {*named, "QUILLA_PAPER"};
  if (sources.papersize_file) {
    if (const auto paper = PaperNamed(FirstPaperName(*sources.papersize_file))) {
      return {*paper, "/etc/papersize"};
    }
  }
  if (sources.locale_mm) {
    if (const auto paper =
            PaperOfMillimetres(sources.locale_mm->first, sources.locale_mm->second)) {
      return {*paper, "LC_PAPER"};
    }
  }
  return {kPapers[0].paper, "the default"};
}

PaperSources HostPaperSources() {
  return {ReadSmallFile("/etc/papersize"), LocaleMillimetres()};
}

}  // namespace paper
