/*
 * Checks fee arithmetic against worked values: the L1 cost of rollup data, the blob fee, the
 * decoding of fee scalars, unit conversion and the next base fee. The L1 cases build the calldata
 * of an attributes transaction by hand, extract its parameters for a given time, and apply the
 * resulting cost function to counts of zero bytes, other bytes and compressed size. Both the time
 * and the calldata's selector decide which formula applies.
 */
#include <numeric>

#include "chain/base_fee.h"
#include "chain/blob_gas.h"
#include "chain/config.h"
#include "chain/l1_fee.h"
#include "chain/system_config.h"
#include "chain/units.h"
#include "support/matchers.h"

namespace cv::chain {
namespace {

// Up to 256 bytes the values are all different, which leaves a compressor nothing to match.
Bytes Counting(size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

// The calldata is a 4-byte selector and eight 32-byte words. Word 2, at 4 + 2 * 32 = 68, is the
// base fee, word 6 the overhead and word 7 the scalar in millionths.
Bytes OstrelAttributes() {
  Bytes calldata = RightPadBytes(OstrelL1AttributesSelector, 260);
  U256(10).Store(&calldata[68]);
  U256(188).Store(&calldata[196]);
  U256(1'000'000).Store(&calldata[228]);
  return calldata;
}

// Here the fields are packed: two 4-byte scalars end at bytes 7 and 11, and the base fee and blob
// base fee fill the words at 36 and 68. The selector stays zero, which is enough to differ from
// the Ostrel one.
Bytes PannorAttributes() {
  Bytes calldata(164);
  calldata[7] = 2;
  calldata[11] = 3;
  U256(1'000'000'000).Store(&calldata[36]);
  U256(10'000'000).Store(&calldata[68]);
  return calldata;
}

const ChainConfig kUpgrades{.MiraneTime = 1, .PannorTime = 2, .VostelTime = 3};

TEST(L1Fee, EstimatesTheCompressedSize) {
  // Literals cost one control byte for up to 32 of them, so 32 distinct bytes take 33 and 33 take
  // 35. Short runs of 12 and 15 zeroes are still stored as literals, while 32 zeroes shrink to 12
  // bytes.
  const std::pair<Bytes, uint32_t> cases[] = {
      {{}, 0},
      {Bytes(1), 2},
      {Bytes(12), 13},
      {Bytes(15), 16},
      {Counting(32), 33},
      {Counting(33), 35},
      {Bytes(32), 12},
      {Bytes(1000), 21},
      // Twenty literals, a match that ends at a difference, and twenty literals.
      {Concat(Counting(20), Counting(8), ByteView(Counting(120)).last(20)), 21 + 2 + 21},
  };
  for (const auto& [data, size] : cases) {
    EXPECT_EQ(FlzCompressLen(data), size) << data.size();
  }
  EXPECT_EQ(NewRollupCostData(Bytes{0, 1, 0}), (RollupCostData{2, 1, 4}));
}

TEST(L1Fee, FollowsTheFormulaOfEachUpgrade) {
  // With 2 zero and 3 other bytes, time 1 gives 2 * 4 + 3 * 16 + 188 = 244 gas, times a base fee
  // of 10. Time 0 adds 68 more chargeable bytes, or 1088 gas. Ostrel calldata keeps the old
  // formula even at time 2.
  const std::tuple<uint64_t, Bytes, RollupCostData, L1Cost> cases[] = {
      {0, OstrelAttributes(), {2, 3}, {13'320, 1332}},
      {1, OstrelAttributes(), {2, 3}, {2440, 244}},
      {1, OstrelAttributes(), {}, {}},
      {2, OstrelAttributes(), {2, 3}, {2440, 244}},
      {2, PannorAttributes(), {2, 3}, {112'105, 56}},
      {2, PannorAttributes(), {}, {0, 0}},
      {3, PannorAttributes(), {}, {3'203'000, 1600}},
      {3, PannorAttributes(), {.FastLzSize = 200}, {3'994'602, 1995}},
  };
  for (const auto& [time, calldata, data, cost] : cases) {
    EXPECT_EQ(Must(ExtractL1GasParams(kUpgrades, time, calldata)).CostFunc(data), cost) << time;
  }
  EXPECT_EQ(Must(ExtractL1GasParams(kUpgrades, 0, OstrelAttributes())).FeeScalar->String(), "1");
}

TEST(L1Fee, RefusesAttributesOfTheWrongLength) {
  EXPECT_THAT(ExtractL1GasParams(kUpgrades, 2, Bytes(165)),
              FailsWith("expected 164 L1 info bytes, got 165"));
  // Three bytes cannot hold a selector, so the older layout and its length are expected even at
  // time 2.
  EXPECT_THAT(ExtractL1GasParams(kUpgrades, 2, Bytes(3)),
              FailsWith("expected at least 260 L1 info bytes, got 3"));
}

TEST(BlobFee, GrowsExponentiallyWithinABound) {
  EXPECT_THAT(CalcBlobFee(0), Gives(1));
  // The fee is e raised to excess / 3,338,477, rounded down: e gives 2 and e^10 gives 22,026. At
  // e^1000 the result needs 1443 bits, far more than 256.
  EXPECT_THAT(CalcBlobFee(3'338'477), Gives(2));
  EXPECT_THAT(CalcBlobFee(33'384'770), Gives(22'026));
  EXPECT_EQ(Must(CalcBlobFee(3'338'477'000)).BitLen(), 1443);
  EXPECT_THAT(CalcBlobFee(UINT64_MAX), Fails());
}

TEST(SystemConfig, DecodesScalarsByVersion) {
  const auto decode = [](uint8_t version, uint8_t padding) {
    SystemConfig config{.Scalar = BytesTo<Bytes32>(FromHex("0000000200000003"))};
    config.Scalar[0] = version;
    config.Scalar[5] = padding;
    return config.PannorScalars();
  };
  EXPECT_THAT(decode(1, 0), Gives(PannorScalars{2, 3}));
  // Version 0 reads the bytes as one number. A set byte 5 makes it larger than 32 bits can hold,
  // so it is capped, and the first scalar is 0. Version 1 demands that the same byte be zero.
  EXPECT_THAT(decode(0, 1), Gives(PannorScalars{0, UINT32_MAX}));
  EXPECT_THAT(decode(1, 1), FailsWith(HasSubstr("invalid version 1 scalar padding: 0000000001")));
  EXPECT_THAT(decode(2, 0), FailsWith("unrecognized scalar version: 2"));
}

TEST(GweiToWei, TruncatesAndRefusesTheUnbounded) {
  EXPECT_THAT(GweiToWei(1.5), Gives(1'500'000'000));
  // 10^-10 gwei is a tenth of a millionth of a wei, so truncation gives 0.
  EXPECT_THAT(GweiToWei(1e-10), Gives(0));
  EXPECT_THAT(GweiToWei(1e308), FailsWith("gwei value larger than max uint256"));
  EXPECT_THAT(GweiToWei(-std::numeric_limits<double>::infinity()),
              FailsWith("invalid gwei value: -Inf"));
}

// The base fee of the next block, as L1 will charge it: each row a parent block's gas limit, gas
// used and base fee, and the next block's.
TEST(NextBaseFee, MovesByAnEighthAtMostTowardsHalfTheLimit) {
  struct Case {
    uint64_t Limit;
    uint64_t Used;
    uint64_t Fee;
    uint64_t Next;
  };
  // A change is the fee times the distance from the target, divided by the target and by 8. In the
  // last row the distance is half the target, so the fee falls by a sixteenth, 62,500,000.
  const Case cases[] = {
      {30'000'000, 15'000'000, 1'000'000'000, 1'000'000'000},  // at the target
      {30'000'000, 30'000'000, 1'000'000'000, 1'125'000'000},  // full
      {30'000'000, 0, 1'000'000'000, 875'000'000},             // empty
      {30'000'000, 15'000'001, 7, 8},                          // rises by a wei at least
      {30'000'000, 0, 7, 7},                                   // an eighth of 7 is nothing
      {30'000'000, 7'500'000, 1'000'000'000, 937'500'000},
  };
  for (const Case& row : cases) {
    const Header parent = {.GasLimit = row.Limit, .GasUsed = row.Used, .BaseFee = BigInt(row.Fee)};
    EXPECT_EQ(NextBaseFee(parent), std::optional(BigInt(row.Next))) << row.Used << " " << row.Fee;
  }
  // A parent without a base fee gives nothing to derive the next one from.
  EXPECT_EQ(NextBaseFee(Header{.GasLimit = 30'000'000}), std::nullopt);
}

}  // namespace
}  // namespace cv::chain
