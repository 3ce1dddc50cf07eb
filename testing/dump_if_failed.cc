#include "testing/dump_if_failed.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "picture/screen_dump.h"

namespace testlib {
namespace {

// The test's name as a file name: parameterised tests have slashes in theirs.
std::string FileNameOf(const ::testing::TestInfo& info, std::string_view label) {
  std::string name = std::string(info.test_suite_name()) + "." + info.name();
  if (!label.empty()) {
    name += '-';
    name += label;
  }
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

// The last screen of the running test, and the listener that dumps it when
// the test has failed.
std::optional<sim::Screen> g_last_screen;

class DumpFailedScreens final : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { g_last_screen.reset(); }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result()->Failed() || !g_last_screen) return;
    picture::DumpOnFailure(*g_last_screen, FileNameOf(info, {}));
  }
};

}  // namespace

void DumpIfFailed(const sim::Screen& screen, std::string_view label) {
  if (!::testing::Test::HasFailure()) return;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  picture::DumpOnFailure(screen,
                         info == nullptr ? std::string("screen") : FileNameOf(*info, label));
}

void NoteLastScreen(const sim::Screen& screen) {
  g_last_screen = screen;
}

sim::Outcome RunScenario(sim::ProgramMain program, const sim::Scenario& scenario) {
  sim::Outcome outcome = sim::RunScenario(program, scenario);
  NoteLastScreen(outcome.screen);
  return outcome;
}

void ListenForFailedScreens() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DumpFailedScreens);
}

}  // namespace testlib
