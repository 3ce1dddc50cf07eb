// main() for scenario tests: a test that fails leaves the screen of its last
// run as text and as a picture in the artifact folder.
#include <gtest/gtest.h>

#include <optional>

#include "picture/screen_dump.h"
#include "sim/scenario.h"

namespace {

std::optional<sim::Screen> g_last_screen;

class DumpFailedScreens final : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { g_last_screen.reset(); }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result()->Failed() || !g_last_screen) return;
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    picture::DumpOnFailure(*g_last_screen, name);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  sim::ObserveOutcomes([](const sim::Outcome& outcome) { g_last_screen = outcome.screen; });
  ::testing::UnitTest::GetInstance()->listeners().Append(new DumpFailedScreens);
  return RUN_ALL_TESTS();
}
