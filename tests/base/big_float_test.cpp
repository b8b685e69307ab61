/*
 * Checks that text read into a BigFloat prints back in its shortest form, and that text which is
 * not wholly a finite number is refused.
 */
#include "base/big_float.h"

#include "support/matchers.h"

namespace cv {
namespace {

TEST(BigFloat, WritesTheFewestDigitsThatReadBack) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0.0", "0"},         {"-1.50", "-1.5"},           {"0.684", "0.684"},   {"0x10", "16"},
      {"100000", "100000"}, {"1234567", "1.234567e+06"}, {"0.0001", "0.0001"}, {"0.00002", "2e-05"},
  };
  // Plain notation holds for 100000 and 0.0001, while 1234567 and 0.00002 move to an exponent.
  for (const auto& [text, shortest] : cases) {
    EXPECT_EQ(Must(BigFloat::UnmarshalText(text)).String(), shortest);
  }
  EXPECT_EQ(BigFloat::Quotient(684'000, 1'000'000).String(), "0.684");
}

TEST(BigFloat, RefusesWhatIsNoFiniteNumber) {
  for (const std::string_view text : {"", " 1", "1x", "nan", "inf", "1e99999999999"}) {
    EXPECT_THAT(BigFloat::UnmarshalText(text), Fails()) << text;
  }
}

}  // namespace
}  // namespace cv
