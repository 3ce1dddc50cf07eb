// The documents against the programs' own tables: every setting, every exit
// status and every option that --help prints is in the manual page of each
// program it belongs to (its ENVIRONMENT, EXIT STATUS and OPTIONS sections),
// and every setting in the table of docs/settings.md. A row added to a table
// (term/documents.cc, apps/pcsim_options.cc) fails here until it is
// documented.
#include "term/documents.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "apps/pcsim_options.h"
#include "apps/pcsim_run.h"

namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(QA_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A line of roff with "\-" as a hyphen and "\e" as a backslash.
std::string Unescaped(const std::string& line) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == 'e')) {
      text += line[i + 1] == '-' ? '-' : '\\';
      ++i;
    } else {
      text += line[i];
    }
  }
  return text;
}

// A manual page's sections by their names, the text as a reader sees it:
// "\-" a hyphen, "\e" a backslash, a line of macros and words kept whole.
std::map<std::string, std::string> ManSections(const std::string& page) {
  std::map<std::string, std::string> sections;
  std::istringstream lines(ReadSource("docs/" + page));
  std::string current;
  for (std::string line; std::getline(lines, line);) {
    line = Unescaped(line);
    if (line.starts_with(".SH ")) {
      current = line.substr(4);
      continue;
    }
    sections[current] += line + "\n";
  }
  return sections;
}

bool IsWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// `word` in `text` with no letter, digit, '_' or '-' right before or after it.
bool NamesWord(const std::string& text, std::string_view word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !IsWordByte(text[at - 1]);
    const size_t end = at + word.size();
    if (starts && (end == text.size() || !IsWordByte(text[end]))) return true;
  }
  return false;
}

TEST(Documents, EachSettingIsInItsProgramsManualPagesAndTheSettingsPage) {
  const std::string settings_page = ReadSource("docs/settings.md");
  ASSERT_FALSE(settings_page.empty());
  for (const char* program : {"calc", "orderform"}) {
    auto sections = ManSections("quilla-" + std::string(program) + ".1");
    ASSERT_TRUE(sections.contains("ENVIRONMENT")) << program;
    const std::string help = term::SettingsHelp(program);
    for (const term::SettingDoc& s : term::SettingDocs()) {
      if ((s.programs & term::DocumentedProgramOf(program)) == 0) {
        EXPECT_FALSE(NamesWord(help, s.name)) << program << "'s --help names " << s.name;
        continue;
      }
      EXPECT_TRUE(NamesWord(help, s.name)) << program << "'s --help lacks " << s.name;
      EXPECT_TRUE(NamesWord(sections["ENVIRONMENT"], s.name))
          << "quilla-" << program << "(1)'s ENVIRONMENT lacks " << s.name;
    }
  }
  for (const term::SettingDoc& s : term::SettingDocs()) {
    EXPECT_NE(settings_page.find("| `" + std::string(s.name) + "` |"), std::string::npos)
        << "docs/settings.md's table of settings has no row for " << s.name;
  }
}

TEST(Documents, EachExitStatusIsInItsProgramsManualPage) {
  for (const char* program : {"calc", "orderform"}) {
    auto sections = ManSections("quilla-" + std::string(program) + ".1");
    const std::string& exit_status = sections["EXIT STATUS"];
    ASSERT_FALSE(exit_status.empty()) << program;
    const std::string help = term::ExitStatusHelp(program);
    for (const term::ExitStatusDoc& e : term::ExitStatusDocs()) {
      if ((e.programs & term::DocumentedProgramOf(program)) == 0) continue;
      const std::string code = term::ExitStatusText(e);
      EXPECT_TRUE(NamesWord(help, code)) << program << "'s --help lacks " << code;
      EXPECT_TRUE(NamesWord(exit_status, code))
          << "quilla-" << program << "(1)'s EXIT STATUS lacks " << code;
    }
  }
}

TEST(Documents, EachPcsimOptionAndExitStatusIsInItsManualPage) {
  auto sections = ManSections("quilla-pcsim.1");
  ASSERT_FALSE(sections["OPTIONS"].empty());
  const std::string help = apps::PcsimUsage();
  for (std::string_view option : apps::PcsimOptionNames()) {
    EXPECT_TRUE(NamesWord(help, option)) << "--help lacks " << option;
    EXPECT_TRUE(NamesWord(sections["OPTIONS"], option))
        << "quilla-pcsim(1)'s OPTIONS lacks " << option;
  }
  const int codes[] = {0, apps::kExitPictureFailed, apps::kExitBadInput, apps::kExitProgramFault,
                       apps::kExitInternalError};
  ASSERT_EQ(apps::PcsimExitStatuses().size(), std::size(codes));
  for (size_t i = 0; i < std::size(codes); ++i) {
    const apps::PcsimExitStatus& e = apps::PcsimExitStatuses()[i];
    EXPECT_EQ(e.code, codes[i]) << "the help's exit statuses are not pcsim's own";
    EXPECT_TRUE(NamesWord(sections["EXIT STATUS"], std::to_string(e.code)))
        << "quilla-pcsim(1)'s EXIT STATUS lacks " << e.code;
  }
}

TEST(Documents, TheHelpFitsATerminalsLine) {
  for (const std::string& help :
       {term::SettingsHelp("calc"), term::SettingsHelp("orderform"), term::ExitStatusHelp("calc"),
        term::ExitStatusHelp("orderform"), apps::PcsimUsage()}) {
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

}  // namespace
