#pragma once

#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/result.h"

namespace cv {

// How failed expectations show our values.

template <Stringer T>
void PrintTo(const T& value, std::ostream* out) {
  *out << value.String();
}

template <class T>
void PrintTo(const Result<T>& result, std::ostream* out) {
  if (!result) {
    *out << "failure: " << result.error().String();
  } else if constexpr (std::is_void_v<T>) {
    *out << "success";
  } else {
    *out << testing::PrintToString(*result);
  }
}

namespace test {

MATCHER(Succeeds, "") { return arg.has_value(); }

/// A result whose value equals or matches `expected`.
MATCHER_P(Gives, expected, "") {
  return arg.has_value() && testing::ExplainMatchResult(expected, *arg, result_listener);
}

MATCHER(Fails, "") { return !arg.has_value(); }

/// A failure whose whole text equals or matches `expected`.
MATCHER_P(FailsWithText, expected, "") {
  return !arg.has_value() && testing::Value(std::string(arg.error().String()), expected);
}

MATCHER_P(FailsBecause, fixed, std::string(fixed->String())) { return arg.Is(*fixed); }

/// A failure with the given `FixedError` in its chain, or whose text equals or matches.
template <class Expected>
auto FailsWith(const Expected& expected) {
  if constexpr (std::is_same_v<Expected, FixedError>) {
    return FailsBecause(&expected);
  } else if constexpr (std::is_convertible_v<const Expected&, std::string_view>) {
    return FailsWithText(std::string(expected));
  } else {
    return FailsWithText(expected);
  }
}

}  // namespace test

using test::Fails;
using test::FailsWith;
using test::Gives;
using test::Succeeds;
using testing::HasSubstr;

}  // namespace cv

#define EXPECT_OK(result) EXPECT_THAT(result, ::cv::test::Succeeds())
#define ASSERT_OK(result) ASSERT_THAT(result, ::cv::test::Succeeds())
