#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

// Names for the cases of parameterised tests, taken from what each case tests.
namespace kd::testing {

// A test name made of `description`: its words capitalised and run together, every
// character other than a letter or digit dropped ("an index file missing" gives
// "AnIndexFileMissing").
std::string case_name(std::string_view description);

// The name generator of INSTANTIATE_TEST_SUITE_P for cases that carry their description
// in a member `what`.
struct NamedByWhat {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.what);
  }
};

}  // namespace kd::testing
