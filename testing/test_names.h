// Names for value-parameterised tests, made from the parameter as GoogleTest
// prints it, so that a test's name says which case it is and stays the same
// from run to run (GoogleTest's own are indices, and an unprinted struct
// would show its bytes, pointers included).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testlib {

// `printed` as a test name: letters and digits as they are, the signs of
// the calculator and of the key scripts spelled out ("10/4=" is
// 10_slash_4_eq), other characters between words, a word repeated in a row
// counted ("{Right}{Right}{Right}" is Right_x3), any other byte in hex
// ("x1b"); "empty" for nothing.
std::string TestNameOf(std::string_view printed);

// The name generator of INSTANTIATE_TEST_SUITE_P: each test by its printed
// parameter.
struct PrintedName {
  template <class Param>
  std::string operator()(const testing::TestParamInfo<Param>& info) const {
    return TestNameOf(testing::PrintToString(info.param));
  }
};

}  // namespace testlib
