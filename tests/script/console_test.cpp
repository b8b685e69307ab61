/*
 * Checks the text that console logging makes of a format and its values, and the precompile that
 * receives such calls. The first two tests call ConsoleFormat directly, on its own rules for
 * specifiers and on malformed format text. The last one sends raw selectors to the precompile and
 * reads the captured log.
 */
#include "script/console/console.h"

#include "script/binder/precompile.h"
#include "script/console/format.h"
#include "support/log_capture.h"
#include "support/matchers.h"

namespace cv::script {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kChecksummed = "0x7109709ECfa91a80626fF3989D68f67F5b1DD12D";
constexpr Address kAddress = HexToAddress(kChecksummed);

abi::Values With(const auto&... values) { return {abi::ToValue(values)...}; }

TEST(Console, RendersSpecifiers) {
  const BigInt one = 1;
  // A specifier without a value stays as written, and values left over are appended, each after a
  // space. "%%" is no escape: in "%%d" the first sign is literal and %d takes the 1. A number
  // before e shifts the decimal point, so "%18e" of 5 has 18 decimals, while "%e5" is "1e0"
  // followed by a plain 5.
  const std::tuple<std::string_view, abi::Values, std::string> cases[] = {
      {"", With("", "x", one, true), "x 1 true"},
      {"a", With("", "%d"), "a  %d"},
      {"%s %s", With("a"), "a %s"},
      {"%q %5d %-5s %5%d 50% off %12", With(one), "%q %5d %-5s %5%d 50% off %12 1"},
      {"%70000e", With(one), "%70000e 1"},
      {"%%d 100%%", With(one), "%1 100%%"},
      {"%e %e %e", With(BigInt(12345), BigInt(1000), BigInt(0)), "1.2345e4 1e3 0e0"},
      {"%e %e5", With(BigInt(-1500), one), "-1.5e3 1e05"},
      {"%18e %006e", With(BigInt(5), BigInt(10'000'000)), "0.000000000000000005 10"},
      {"%3e %0e %2e", With(BigInt(-999), BigInt(420), BigInt(0)), "-0.999 420 0"},
      {"%x %x %i %o", With(BigInt(-255), BigInt(0), BigInt(-7), one), "-0xff 0x0 -7 1"},
      {"%d %i %x %o", With(true, true, true, false), "1 NaN NaN 'false'"},
      {"%d %o %e %x", With("a", "b", "c", "d"), "NaN 'b' NaN NaN"},
      {"%x %o %d", With(kAddress, kAddress, kAddress), fmt::format("{0} '{0}' NaN", kChecksummed)},
      {"", With(std::array<uint8_t, 2>{0, 0xff}, Bytes()), "0x00ff 0x"},
  };
  for (const auto& [format, values, message] : cases) {
    EXPECT_EQ(ConsoleFormat(format, values, nullptr), message);
  }
}

TEST(Console, MendsTheFormatTextButNotTheValues) {
  const test::LogCapture complaints;
  // The byte order mark is dropped but its three bytes count, so the bad byte is at 3 and the NUL
  // at 4. The bad byte is replaced and the NUL kept, while the same bad byte in a value passes
  // unchanged.
  EXPECT_EQ(ConsoleFormat("\uFEFF\xff\0%s"sv, With("\xff"), complaints.Sink()), "\uFFFD\0\xff"sv);
  EXPECT_EQ(complaints.Text(),
            "console format, byte 3: invalid UTF-8 encoding\n"
            "console format, byte 4: invalid character NUL\n");
}

TEST(Console, AnswersItsOverloadsAlone) {
  const test::LogCapture capture;
  ConsolePrecompile console(capture.Logger(), [] { return kAddress; });
  const auto precompile = Must(NewPrecompile(console));
  const auto call = [&](std::string_view selector, const auto&... values) {
    return precompile->Run(Concat(FromHex(selector), Must(EncodeValues(values...)))).Status;
  };

  EXPECT_EQ(ConsolePrecompile::Operations().size(), 376);
  EXPECT_OK(call("51973ec9"));
  EXPECT_OK(call("665bf134", kAddress, kAddress, kAddress, kAddress));
  EXPECT_OK(call("27b7cf85", MaxHash));
  EXPECT_OK(call("3ca6268e", "%d items", ABIInt256(-3)));
  EXPECT_THAT(capture.Text(), HasSubstr(fmt::format("msg={} ", MaxHash)));
  EXPECT_THAT(capture.Text(), HasSubstr(fmt::format("msg=\"-3 items\" sender={}", kAddress)));

  EXPECT_THAT(call("41304fac"), Fails());
  EXPECT_THAT(call(Bytes2Hex(abi::SelectorOf("log(int256,string)")), U256(1), ""), Fails());
  // One line for each of the four accepted calls; the two refused ones must log nothing.
  EXPECT_EQ(std::ranges::count(capture.Text(), '\n'), 4);
}

}  // namespace
}  // namespace cv::script
