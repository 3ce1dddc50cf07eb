// What calc and orderform on a terminal tell a person about themselves:
// their settings and their exit statuses, one table each. `--help` prints
// them, and tests/apps/documents_test.cc holds the manual pages and the
// settings page (docs/settings.md) against them, so that a row added here
// must be documented there.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace term {

// Which programs a row is about.
enum DocumentedProgram : unsigned { kCalc = 1, kOrderform = 2, kBothPrograms = 3 };

// The bit of a program by its name ("calc", "orderform"); 0 for another.
unsigned DocumentedProgramOf(std::string_view program);

struct SettingDoc {
  std::string_view name;           // the environment variable
  std::string_view values;         // what it takes
  std::string_view default_value;  // when it is unset or empty
  std::string_view meaning;        // one line of what it does
  unsigned programs = kBothPrograms;
};

struct ExitStatusDoc {
  int code;
  bool plus_signal;  // "128 + N": the code plus a signal's number
  std::string_view meaning;
  unsigned programs = kBothPrograms;
};

std::span<const SettingDoc> SettingDocs();
std::span<const ExitStatusDoc> ExitStatusDocs();

// "131", "128 + N": the code as the documents write it.
std::string ExitStatusText(const ExitStatusDoc& status);

// The help's paragraphs for `program`: its settings, its exit statuses,
// each line at most 80 columns.
std::string SettingsHelp(std::string_view program);
std::string ExitStatusHelp(std::string_view program);

}  // namespace term
