/*
 * Names a failed test's screen dump after the test and passes both to DumpOnFailure; without a
 * failure it returns at once.
 */
#include "picture/dump_if_failed.h"

#include <gtest/gtest.h>

#include <string>

#include "picture/screen_dump.h"

namespace picture {

void DumpIfFailed(const sim::Screen& screen, std::string_view label) {
  if (!::testing::Test::HasFailure()) return;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // GoogleTest gives null here when no test is running.
  std::string name =
      info == nullptr ? "screen" : std::string(info->test_suite_name()) + "." + info->name();
  if (!label.empty()) {
    name += '-';
    name += label;
  }
  // Parameterised tests have slashes in their names.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  DumpOnFailure(screen, name);
}

}  // namespace picture
