/*
 * Runs a table of argv[0] values through InvokedName and compares the result with the text after
 * the last slash, or with the caller's fallback.
 */
#include "apps/invoked_name.h"

#include <gtest/gtest.h>

namespace apps {
namespace {

TEST(InvokedName, IsTheLastPartOfTheCommandShownSafely) {
  struct Case {
    const char* argv0;
    const char* name;
  };
  const Case kCases[] = {
      {"/usr/bin/quilla-calc", "quilla-calc"},
      {"quilla-pcsim", "quilla-pcsim"},
      {"./build/calc", "calc"},
      {"bin/\x1b[2Jcalc", "\\x1b[2Jcalc"},  // a terminal's sequence is not obeyed
      {"bin/", "fallback"},
      {"", "fallback"},
      {nullptr, "fallback"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(InvokedName(c.argv0, "fallback"), c.name) << (c.argv0 ? c.argv0 : "(none)");
  }
}

}  // namespace
}  // namespace apps
