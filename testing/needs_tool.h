// A test that needs an outside tool (poppler's, CUPS, cairo) is skipped
// where the tool is missing, except in CI (CI=true), which installs every
// such tool: there its absence is a failure, never a pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace testlib {

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace testlib

// In a test's body or SetUp(): returns from it when `available` is false.
#define QA_NEEDS(available, why)                                 \
  do {                                                           \
    if (!(available)) {                                          \
      if (::testlib::InCi()) {                                   \
        FAIL() << why << " (and CI=true says it must be there)"; \
      } else {                                                   \
        GTEST_SKIP() << why;                                     \
      }                                                          \
    }                                                            \
  } while (0)
