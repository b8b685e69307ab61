/*
 * Checks a chain's upgrade schedule: its JSON form, the rules active at a given block and time,
 * the order of upgrades, and whether a stored schedule can be replaced. Upgrades are set by block
 * number or by timestamp, and an unset one differs from one set to zero. Several cases start from
 * a complete network configuration and change a single field, so that only the rule under test can
 * fail.
 */
#include "chain/compatibility.h"
#include "chain/helpers.h"
#include "chain/networks.h"

namespace cv::chain {
namespace {

TEST(ChainConfig, RoundTripsThroughJSON) {
  const ChainConfig mainnet = MainnetChainConfig();
  const std::string text = Must(json::Marshal(mainnet));
  // The value is beyond 64 bits, so it has to be written and read back as a bare JSON number
  // without passing through a machine integer or a double.
  EXPECT_THAT(text, HasSubstr(R"("terminalTotalDifficulty":58750000000000000000000,)"));
  EXPECT_THAT(json::Unmarshal<ChainConfig>(text), Gives(mainnet));
  EXPECT_THAT(json::Marshal(CorvaneTestConfig()),
              Gives(HasSubstr(R"("corvane":{"eip1559Elasticity":50,"eip1559Denominator":10})")));
  // An upgrade at time 0 is written because it is set, while the unset ones leave no key. The
  // chain id is written even when it is null.
  EXPECT_EQ(KeysOf(ChainConfig{.CancunTime = 0}), "chainId? cancunTime depositContractAddress");

  for (const auto* bad : {R"("chainId":"1")", R"("londonBlock":1.5)", R"("cancunTime":-1)"}) {
    EXPECT_THAT(ReadChanged(mainnet, bad), Fails()) << bad;
  }
}

TEST(ChainConfig, LaterUpgradesNeedLondonAndTheMerge) {
  ChainConfig config = CorvaneTestConfig();
  config.CancunTime = config.VostelTime = 10;
  // The second argument says whether the merge has happened. Both upgrades begin at time 10
  // inclusive, and without the merge the time alone does not switch them on.
  EXPECT_TRUE(config.Rules(0, true, 10).IsCancun && config.Rules(0, true, 10).IsCorvaneVostel);
  EXPECT_FALSE(config.Rules(0, true, 9).IsCancun);
  EXPECT_FALSE(config.Rules(0, false, 10).IsCorvaneVostel);
  EXPECT_EQ(config.LatestFork(10), Fork::Cancun);

  config.LondonBlock.reset();
  // Passing true for the merge is not enough once London is unset.
  EXPECT_FALSE(config.Rules(0, true, 10).IsMerge);
  // With no Petersburg block of its own, Petersburg starts together with Constantinople.
  EXPECT_TRUE(ChainConfig{.ConstantinopleBlock = 7}.IsPetersburg(7));
}

TEST(ChainConfig, MissingTolvekDenominatorIsAnError) {
  ChainConfig config = CorvaneTestConfig();
  config.TolvekTime = 5;
  EXPECT_THAT(config.BaseFeeChangeDenominator(4), Gives(10));
  // From time 5 the denominator specific to Tolvek is needed, and the test configuration has none.
  // Until then the ordinary 10 applies.
  EXPECT_THAT(config.BaseFeeChangeDenominator(5), FailsWith(HasSubstr("'0' or 'nil'")));
}

TEST(ChainConfig, ChecksTheOrderOfUpgrades) {
  for (const ChainConfig& config :
       {MainnetChainConfig(), HoleskyChainConfig(), SepoliaChainConfig()}) {
    EXPECT_OK(config.CheckConfigForkOrder());
  }
  EXPECT_THAT(ChainConfig{.EIP150Block = 0}.CheckConfigForkOrder(),
              FailsWith("unsupported fork ordering: homesteadBlock not enabled, but eip150Block "
                        "enabled at block 0"));
  EXPECT_THAT(
      Must(ReadChanged(TestChainConfig(), R"("shanghaiTime":0,"cancunTime":10,"pragueTime":5)"))
          .CheckConfigForkOrder(),
      FailsWith("unsupported fork ordering: cancunTime enabled at timestamp 10, but "
                "pragueTime enabled at timestamp 5"));
}

TEST(ChainConfig, DescribesItself) {
  const std::string text = MainnetChainConfig().Description();
  EXPECT_THAT(text, testing::StartsWith("Chain ID:  1 (mainnet)\nConsensus: Beacon"));
  // Upgrades by block are marked with # and those by timestamp with @, and the names are padded so
  // that the values line up.
  EXPECT_THAT(text, HasSubstr("\n - Tangerine Whistle (EIP 150): #2463000  ("));
  EXPECT_THAT(text, HasSubstr("\n - Cancun:                      @1710338135 ("));
}

TEST(CheckCompatible, FindsTheDeepestRewind) {
  const struct {
    ChainConfig Stored;
    ChainConfig Updated;
    std::string_view Mismatch;
  } cases[] = {
      {{.LondonBlock = 101}, {.LondonBlock = 200}, ""},
      {{.ConstantinopleBlock = 5}, {.ConstantinopleBlock = 5, .PetersburgBlock = 5}, ""},
      {{.CancunTime = 9}, {.CancunTime = 50}, ""},
      {{.HomesteadBlock = 30, .EIP150Block = 10},
       {.HomesteadBlock = 25, .EIP150Block = 20},
       "EIP150 fork block in database (have block 10, want block 20, rewindto block 9)"},
      {{},
       {.OstrelBlock = 100},
       "Ostrel fork block in database (have block <nil>, want block 100, rewindto block 99)"},
      {{.ChainID = 1, .EIP158Block = 0},
       {.ChainID = 2, .EIP158Block = 0},
       "EIP158 chain ID in database (have block 0, want block 0, rewindto block 0)"},
      {{.CancunTime = 100},
       {},
       "Cancun fork timestamp in database (have timestamp 100, want timestamp nil, rewindto "
       "timestamp 99)"},
  };
  for (const auto& [stored, updated, mismatch] : cases) {
    // The head is at block 100 and time 150. The last argument is a lower bound on time: the
    // stored Cancun time of 9 lies below 10, so moving it to 50 is no mismatch.
    const auto error = CheckCompatible(stored, updated, 100, 150, 10);
    EXPECT_EQ(error ? error->String() : "",
              mismatch.empty() ? "" : fmt::format("mismatching {}", mismatch));
  }
}

}  // namespace
}  // namespace cv::chain
