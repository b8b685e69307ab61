/*
 * Follows a rollup config from its making to its use: it is derived from a deploy config, checked,
 * asked about blocks and forks, compared with nodes and described as text. ValidConfig makes the
 * valid starting point, and Overridden changes single fields of it through JSON, so a case shows
 * just what differs. The numbers of the start block and of the L2 genesis come back throughout the
 * expected values. One fake node plays both layers in the validation test.
 */
#include "base/json/encode.h"
#include "chain/signer.h"
#include "fixture.h"
#include "genesis/rollup/errors.h"
#include "support/log_capture.h"

namespace cv::rollup {
namespace {

using test::Overridden;

// Block 7 becomes the L1 genesis, and its time 1000 becomes the L2 genesis time, the base of the
// time arithmetic below.
const chain::Header kStartBlock{.Number = 7, .Time = 1000};

Config ValidConfig(std::string_view deploy_overrides = "{}") {
  // MaxHash and 3 are the hash and number of the L2 genesis block. A number other than 0 shows
  // whether the block arithmetic adds the genesis number.
  return Must(test::ValidDeployConfig(deploy_overrides).RollupConfig(kStartBlock, MaxHash, 3));
}

TEST(RollupConfig, FollowsFromTheDeployConfig) {
  const Config config = ValidConfig(R"({"useAltDA": true, "daCommitmentType": "GenericCommitment",
    "daChallengeWindow": 3000, "daResolveWindow": 4000, "gasPriceOracleOverhead": 188})");
  // Both sides are compared as JSON values, so the layout of this text does not matter. The
  // overhead of 188 appears as 0xbc in a 32-byte word, and the Pannor time of 1600 is 600 seconds
  // after genesis.
  const std::string expected = R"({
    "genesis": {
      "l1": {"hash": ")" + Must(kStartBlock.Hash()).String() +
                               R"(", "number": 7},
      "l2": {"hash": ")" + MaxHash.String() +
                               R"(", "number": 3},
      "l2_time": 1000,
      "system_config": {
        "batcherAddr": "0x0000000000000000000000000000000000000007",
        "overhead": "0x00000000000000000000000000000000000000000000000000000000000000bc",
        "scalar": "0x010000000000000000000000000000000000000000000000000c5fc500000558",
        "gasLimit": 60000000}},
    "block_time": 2, "max_sequencer_drift": 600, "seq_window_size": 3600, "channel_timeout": 300,
    "l1_chain_id": 900, "l2_chain_id": 901,
    "mirane_time": 0, "tolvek_time": 0, "sarnic_time": 0, "pannor_time": 1600,
    "batch_inbox_address": "0x0000000000000000000000000000000000000008",
    "deposit_contract_address": "0x0000000000000000000000000000000000000010",
    "l1_system_config_address": "0x000000000000000000000000000000000000000f",
    "protocol_versions_address": "0x0000000000000000000000000000000000000011",
    "alt_da": {
      "da_challenge_contract_address": "0x0000000000000000000000000000000000000000",
      "da_commitment_type": "GenericCommitment",
      "da_challenge_window": 3000, "da_resolve_window": 4000}})";

  EXPECT_THAT(json::ToValue(config), Gives(Must(json::Parse(expected))));
  EXPECT_OK(config.Check());
  // The look-back is the sum of the challenge and resolve windows, 3000 + 4000, which is more than
  // the sequencing window of 3600.
  EXPECT_EQ(config.SyncLookback(), 7000U);
  EXPECT_THAT(config.GetCVAltDAConfig(),
              Gives(altda::Config{{}, altda::CommitmentType::Generic, 3000, 4000}));
  EXPECT_EQ(config.L1Signer()->ChainID(), BigInt(900));

  EXPECT_THAT(ValidConfig().GetCVAltDAConfig(), FailsWith("no altDA config"));
  // An empty deploy config is refused for its missing portal address, before any rollup config is
  // made.
  EXPECT_THAT(genesis::DeployConfig().RollupConfig(kStartBlock, MaxHash, 0),
              FailsWith("CorvanePortalProxy cannot be address(0)"));
}

TEST(RollupConfig, CheckNamesTheFirstFault) {
  // The order of the checks shows in some cases. With both chain IDs 0 the answer is that they are
  // the same, not that they are not positive. Null takes a field away, which is a different fault
  // from a bad value. A fork time such as nessary_time needs the fork before it to be set.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"seq_window_size": 1, "max_sequencer_drift": 0})", ErrInvalidSeqWindowSize.String()},
      {R"({"genesis": {"l2_time": 0}})", ErrMissingGenesisL2Time.String()},
      {R"({"l2_chain_id": null})", ErrMissingL2ChainID.String()},
      {R"({"l1_chain_id": 0, "l2_chain_id": 0})", ErrChainIDsSame.String()},
      {R"({"l2_chain_id": -1})", ErrL2ChainIDNotPositive.String()},
      {R"({"alt_da": {"da_commitment_type": "keccak"}})", "invalid commitment type: keccak"},
      {R"({"alt_da": {"da_commitment_type": "KeccakCommitment"}})",
       "Must set da_challenge_contract_address for keccak commitments"},
      {R"({"nessary_time": 5})", "fork nessary set (to 5), but prior fork lumbra missing"},
  };
  for (const auto& [overrides, message] : cases) {
    EXPECT_THAT(Overridden(ValidConfig(), overrides).Check(), FailsWith(message));
  }
  // Unlike nessary_time, joralin_time may be set alone: no prior fork is asked for.
  EXPECT_OK(Overridden(ValidConfig(), R"({"joralin_time": 0})").Check());
}

TEST(RollupConfig, RelatesBlocksTimesAndForks) {
  Config config = ValidConfig();
  // Block 6 is three blocks after genesis block 3, and each takes 2 seconds: 1000 + 3 * 2 = 1006.
  EXPECT_EQ(config.TimestampForBlock(6), 1006U);
  // Division rounds down: 5 seconds after genesis hold two whole blocks, and 3 + 2 = 5.
  EXPECT_THAT(config.TargetBlockNumber(1005), Gives(5U));
  EXPECT_THAT(config.TargetBlockNumber(999), FailsWith("did not reach genesis time (1000) yet"));
  // A default config has block time 0, which must be refused before it is used as a divisor.
  EXPECT_THAT(Config().TargetBlockNumber(1), FailsWith(ErrBlockTimeZero));

  // A block activates a fork if it is at or after the fork's time and its parent, 2 seconds
  // earlier, is before it. That holds for 1600 and 1601, but 1602 has its parent at 1600. Times 0
  // and 1 are smaller than the block time, where an unsigned subtraction would wrap. Tolvek is
  // active from genesis, so no block activates it.
  for (const uint64_t time : {0, 1, 2, 1599, 1600, 1601, 1602}) {
    EXPECT_EQ(config.IsPannorActivationBlock(time), time == 1600 || time == 1601) << time;
    EXPECT_FALSE(config.IsTolvekActivationBlock(time)) << time;
  }

  const chain::PayloadAttributes before_pannor{.Timestamp = 1599};
  // Without attributes there is no timestamp to go by, and the newest version is chosen. At 1599
  // Pannor is not active but Sarnic is, which gives V2; a config without forks gives V1.
  EXPECT_EQ(config.ForkchoiceUpdatedVersion(nullptr), chain::FCUV3);
  EXPECT_EQ(config.ForkchoiceUpdatedVersion(&before_pannor), chain::FCUV2);
  EXPECT_EQ(Config().ForkchoiceUpdatedVersion(&before_pannor), chain::FCUV1);
  EXPECT_EQ(config.NewPayloadVersion(1600), chain::NewPayloadV3);
  EXPECT_EQ(config.GetPayloadVersion(1599), chain::GetPayloadV2);

  // Ostrel changes nothing in this config. Vostel moves Pannor from 1600 to 0 along with itself,
  // and leaves Lumbra unset.
  config.ActivateAtGenesis(Ostrel);
  EXPECT_EQ(config, ValidConfig());
  config.ActivateAtGenesis(Vostel);
  EXPECT_TRUE(config.IsPannor(0) && config.IsVostel(0) && !config.LumbraTime);
}

/// Serves both layers of a chain.
struct FakeNode : L1Client, L2Client {
  // May hold an error, which ChainID then returns as it is.
  Result<BigInt> ID;
  // One map serves both layers, so a test must give its L1 and L2 blocks different numbers, here 7
  // and 3.
  std::map<uint64_t, Hash> Blocks;

  Result<BigInt> ChainID(const Context&) override { return ID; }

  Result<chain::L1BlockRef> L1BlockRefByNumber(const Context&, uint64_t number) override {
    // operator[] would insert a zero hash for an unknown number, so the number is looked up first
    // and a missing block ends in ErrEOF.
    if (!Blocks.contains(number)) {
      return ErrEOF;
    }
    return chain::L1BlockRef{Blocks[number]};
  }

  Result<chain::L2BlockRef> L2BlockRefByNumber(const Context& context, uint64_t number) override {
    return chain::L2BlockRef{CV_TRY(L1BlockRefByNumber(context, number))};
  }
};

TEST(RollupConfig, IsValidatedAgainstNodes) {
  const Config config = ValidConfig();
  const Context context;
  FakeNode node;

  node.ID = Error("down");
  EXPECT_THAT(config.ValidateL1Config(context, node), FailsWith("failed to get L1 chain ID: down"));
  node.ID = BigInt(900);
  EXPECT_THAT(config.ValidateL1Config(context, node), FailsWith(ErrEOF));
  // The L1 block has the right hash. The L2 block has the zero hash where the config says MaxHash,
  // which matters for the L2 checks below.
  node.Blocks = {{7, config.Genesis.L1.Hash}, {3, Hash()}};
  EXPECT_OK(config.ValidateL1Config(context, node));

  // The chain ID is compared first, and 900 is the ID of L1. With the right ID, true leaves out
  // the comparison of the genesis hash, so the wrong block 3 passes; false makes it count.
  EXPECT_THAT(config.ValidateL2Config(context, node, true),
              FailsWith("incorrect L2 RPC chain id 900, expected 901"));
  node.ID = BigInt(901);
  EXPECT_OK(config.ValidateL2Config(context, node, true));
  EXPECT_THAT(
      config.ValidateL2Config(context, node, false),
      FailsWith(fmt::format("incorrect L2 genesis block hash {}, expected {}", Hash(), MaxHash)));
}

TEST(RollupConfig, DescribesItself) {
  const Config config = Overridden(ValidConfig(), R"({"l1_chain_id": 1, "pannor_time": 475200})");

  const std::string text = config.Description({{"901", "mine"}});
  EXPECT_THAT(text, testing::StartsWith("L2 Chain ID: 901 (mine)\nL1 Chain ID: 1 (mainnet)\n"));
  // 475200 seconds are 5.5 days, so noon UTC on 6 January. The zone in which the time is printed
  // may differ, so the pattern leaves weekday, day, hour and minute open; in every zone the date
  // stays in January with a one-digit day.
  EXPECT_THAT(text,
              testing::ContainsRegex(
                  "Sarnic: @ genesis\n  - Pannor: @ 475200     ~ ... Jan  . ..:..:00 [^ ]+ 1970\n"
                  "  - Vostel: .not configured.\n"));
  EXPECT_THAT(text, testing::EndsWith("Protocol Version: v8.0.0\n"));
  EXPECT_THAT(Config().Description(), HasSubstr("L1 Chain ID: <nil> (unknown L1)"));

  const test::LogCapture capture;
  config.LogDescription(capture.Logger());
  // The caller's names are not passed here, so 901 has no name.
  EXPECT_THAT(capture.Text(), HasSubstr(R"(l2_chain_id=901 l2_network="unknown L2")"));
  // The text contains a closing parenthesis followed by a quote, which would end a plain raw
  // string, hence the delimiter with a star.
  EXPECT_THAT(capture.Text(), HasSubstr(R"*(joralin_time="(not configured)" alt_da=false)*"));
}

}  // namespace
}  // namespace cv::rollup
