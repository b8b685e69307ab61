/*
 * Checks the fee arithmetic and the send bookkeeping by plain calls, with no node involved. The
 * fee tests chain the helpers: a base is taken from the market and the first version's caps, then
 * bumped caps are held against a multiple of it. The last test drives one state object through
 * time and node replies, so its steps depend on their order.
 */
#include "net/txmgr/blobs.h"
#include "net/txmgr/fees.h"
#include "net/txmgr/send_state.h"
#include "support/manual_clock.h"
#include "support/matchers.h"

namespace cv::txmgr {
namespace {

using namespace std::chrono_literals;

TEST(TxFees, AReplacementRaisesBothCapsOrFollowsTheMarket) {
  // The least step is 10% rounded up, so 1 gives 2; with the flag set it is a doubling.
  EXPECT_EQ(CalcThresholdValue(0, false), 0);
  EXPECT_EQ(CalcThresholdValue(1, false), 2);
  EXPECT_EQ(CalcThresholdValue(7, true), 14);

  // Each cap is the larger of its least step and the market's, whose fee cap is the tip plus twice
  // the base fee. In the third case the raised tip counts: 11 + 2 * 150 = 311.
  const std::pair<GasPrices, FeeCaps> cases[] = {{{10, 100}, {11, 231}},
                                                 {{20, 300}, {20, 620}},
                                                 {{10, 150}, {11, 311}},
                                                 {{20, 10}, {20, 231}}};
  for (const auto& [market, expected] : cases) {
    EXPECT_EQ(UpdateFees({10, 210}, market, false, log::Logger()), expected);
  }
}

TEST(TxFees, AreLimitedToAMultipleOfTheMarketOrOfTheFirstPrice) {
  FeeSettings settings{.FeeLimitMultiplier = 5, .MinBlobTxFee = 10};
  const GasPrices market{1, 10};
  const FeeCaps base = LimitBase(market, {1, 15});
  EXPECT_EQ(base, (FeeCaps{1, 21}));
  EXPECT_OK(CheckLimits(settings, base, {5, 105}));
  EXPECT_THAT(CheckLimits(settings, base, {6, 106}),
              FailsWith("bumped tip cap 6 is over 5x multiple of the suggested value\n"
                        "bumped fee cap 106 is over 5x multiple of the suggested value"));

  // A market that fell since the first version leaves room for the least step above it.
  const FeeCaps first{100, 120};
  EXPECT_EQ(LimitBase(market, first), first);
  EXPECT_OK(CheckLimits(settings, LimitBase(market, first), {500, 600}));
  EXPECT_THAT(CheckLimits(settings, LimitBase(market, first), {501, 600}), Fails());
  EXPECT_EQ(LimitBase({200, 10}, first), (FeeCaps{200, 220}));
  // The minimum of 10 stands in for the lower blob fee of 1, so the limit is 5 * 10 = 50.
  EXPECT_OK(CheckBlobFeeLimits(settings, 1, 50));
  EXPECT_THAT(CheckBlobFeeLimits(settings, 1, 51), FailsWith(ErrBlobFeeLimit));

  // Caps below the threshold escape the multiple: a tip of 99 passes although 5 is the limit.
  settings.FeeLimitThreshold = 100;
  EXPECT_OK(CheckLimits(settings, base, {99, 99}));
  EXPECT_THAT(CheckLimits(settings, base, {100, 99}), Fails());

  EXPECT_EQ(CalcBlobFeeCap({}, 1), 1'000'000'000);
  EXPECT_THAT(FinishBlobTx({.To = Address(), .Value = BigInt(1) << 256}, 1, {}, nullptr),
              FailsWith("Value overflow"));
}

TEST(TxSendState, CountsNonceTooLowAfreshAfterAReorganisation) {
  test::ManualClock clock;
  SendState state(2, 1min, clock);
  // The deadline itself is still in time; one nanosecond later is not.
  clock.Advance(1min);
  EXPECT_OK(state.CriticalError());
  clock.Advance(1ns);
  EXPECT_THAT(state.CriticalError(), FailsWith(ErrMempoolDeadlineExpired));

  // An accepted send lifts the expired mempool deadline, leaving only the nonce refusals to count.
  state.ProcessSendError({});
  state.ProcessSendError(Error("rpc: nonce too low: next nonce 4"));
  state.ProcessSendError(Error("NONCE TOO LOW"));
  EXPECT_OK(state.CriticalError());
  state.ProcessSendError(ErrNonceTooLow);
  // This hash was never reported mined, so the three refusals stay counted.
  state.TxNotMined(MaxHash);
  EXPECT_THAT(state.CriticalError(), FailsWith(ErrNonceTooLow));

  state.TxMined(MaxHash);
  EXPECT_OK(state.CriticalError());
  // Losing a version that was mined clears the count, as the earlier refusals may have been due to
  // that version.
  state.TxNotMined(MaxHash);
  EXPECT_OK(state.CriticalError());
}

}  // namespace
}  // namespace cv::txmgr
