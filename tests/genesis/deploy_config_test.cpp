/*
 * Tests the deploy config from its JSON form to the values derived from it. The first tests read
 * and write it, the next calls it as a script would through a precompile, and the rest run its
 * checks and derive fork times, the allocation mode and the fee scalar. The last test checks the
 * deployed L1 addresses against the config. Cases are written as JSON laid over the valid config
 * of the fixture, so each one shows just what it changes, and the expected numbers are mostly
 * those of the fixture.
 */
#include "base/json/encode.h"
#include "base/keccak.h"
#include "codec/abi/revert.h"
#include "fixture.h"
#include "genesis/l1_deployments.h"
#include "script/binder/precompile.h"
#include "support/log_capture.h"

namespace cv::genesis {
namespace {

using test::ValidDeployConfig;
using testing::EndsWith;

// A field added or removed stops the build here, so the expectations below get a look whenever the
// config changes shape.
static_assert(CountFields<DeployConfig>() == 107);

TEST(DeployConfig, WritesOneFlatObjectThatReadsBack) {
  // The second key differs in case from the one written below, so keys are matched whatever their
  // case. The unknown key is ignored, and the networks given as the numbers 1 and 0 come back as
  // words.
  const DeployConfig config = ValidDeployConfig(R"({
    "l2GenesisBlockExtraData": "aGk=", "L1GenesisBlockBlobGasUsed": "0x5", "unknown": 1,
    "l1FeeVaultWithdrawalNetwork": 1, "baseFeeVaultWithdrawalNetwork": 0})");
  const json::Value written = Must(json::ToValue(config));

  // An offset of zero is written as "0x0", since it differs from an unset one. The unset
  // difficulty is written as null, whereas the unset keys further down are left out altogether.
  const std::pair<std::string_view, std::string_view> members[] = {
      {"l2GenesisBlockExtraData", R"("aGk=")"},
      {"l1GenesisBlockblobGasUsed", R"("0x5")"},
      {"l1FeeVaultWithdrawalNetwork", R"("local")"},
      {"baseFeeVaultWithdrawalNetwork", R"("remote")"},
      {"l2GenesisMiraneTimeOffset", R"("0x0")"},
      {"l2GenesisBlockDifficulty", "null"},
      {"l1StartingBlockTag", R"("latest")"},
      {"channelTimeout", "300"},
  };
  for (const auto& [key, text] : members) {
    // Stops the test at a missing key, before the next line indexes with it.
    ASSERT_TRUE(written.Find(key)) << key;
    EXPECT_EQ(written[key].String(), text) << key;
  }
  for (const char* key : {"l2GenesisLumbraTimeOffset", "useJoralin", "channelTimeoutLumbra"}) {
    EXPECT_FALSE(written.Find(key)) << key;
  }
  EXPECT_THAT(json::Decode<DeployConfig>(written), Gives(config));
}

TEST(DeployConfig, ReplacesTheStartingBlockTagWhole) {
  // The fixture has already set the tag to "latest", so the hash is decoded over an existing value
  // and must leave nothing of it behind. The doubled braces are those of the format string.
  const DeployConfig config =
      ValidDeployConfig(fmt::format(R"({{"l1StartingBlockTag": "{}"}})", MaxHash));
  EXPECT_EQ(config.L1StartingBlockTag->Hash(), MaxHash);
  EXPECT_FALSE(config.L1StartingBlockTag->Number());
}

TEST(DeployConfig, RefusesValuesOfTheWrongForm) {
  // Names of networks are case-sensitive. 2 fits the number type but names no network, while 256
  // already fails as a number. The gas limit must be a hex string and the block time a plain
  // number. 4294967296 is 2^32, one more than a uint32 holds.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"l1FeeVaultWithdrawalNetwork": 2})", "invalid withdrawal network: 2"},
      {R"({"l1FeeVaultWithdrawalNetwork": "Local"})", "invalid withdrawal network: Local"},
      {R"({"l1FeeVaultWithdrawalNetwork": 256})", "cannot unmarshal number 256"},
      {R"({"l2GenesisBlockGasLimit": 5})", "l2GenesisBlockGasLimit"},
      {R"({"l2BlockTime": "0x2"})", "l2BlockTime"},
      {R"({"gasPriceOracleBaseFeeScalar": 4294967296})", "uint32"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_THAT(json::Unmarshal<DeployConfig>(text), FailsWith(HasSubstr(message))) << text;
  }
}

TEST(DeployConfig, ShowsScriptsAGetterForEachVisibleField) {
  DeployConfig config = ValidDeployConfig();
  const auto precompile = Must(script::NewPrecompile(config, script::WithFieldsOnly));
  const auto call = [&](std::string_view signature) {
    // A call consists of the selector alone, the first four bytes of the signature's hash, as
    // getters take no arguments.
    return precompile->Run(ByteView(Keccak256(AsBytes(signature))).first(4)).Output;
  };

  // Getter names do not always follow the JSON keys: channelTimeoutOstrel gives the 300 set as
  // channelTimeout, and basefeeScalar the 1368 set as gasPriceOracleBaseFeeScalar. Networks appear
  // as numbers, local as 1 and remote as 0, and unset addresses as zero.
  const std::pair<std::string_view, uint64_t> words[] = {
      {"basefeeScalar()", 1368},
      {"blobbasefeeScalar()", 810949},
      {"p2pSequencerAddress()", 6},
      {"eIP1559Elasticity()", 6},
      {"channelTimeoutOstrel()", 300},
      {"l2GenesisPannorTimeOffset()", 600},
      {"l2GenesisBlockBaseFeePerGas()", 7},
      {"baseFeeVaultWithdrawalNetwork()", 1},
      {"l1FeeVaultWithdrawalNetwork()", 0},
      {"dAChallengeProxy()", 0},
      {"requiredProtocolVersion()", 0},
  };
  for (const auto& [signature, value] : words) {
    EXPECT_EQ(call(signature), CopyBytes(U256ToHash(value))) << signature;
  }
  // Bytes are returned as in the ABI: a word with the offset 32, then the length. The extra data
  // is unset, so the length is 0 and nothing follows.
  EXPECT_EQ(call("l2GenesisBlockExtraData()"), Concat(U256ToHash(32), Hash()));

  // The first two fields have no getter at all. The third has one, but its offset is unset, and
  // there is no value to pack.
  const std::pair<std::string_view, std::string> refusals[] = {
      {"l1StartingBlockTag()", "unrecognized 4 byte signature"},
      {"l1UseClique()", "unrecognized 4 byte signature"},
      {"l2GenesisJoralinTimeOffset()", "failed to pack return data"},
  };
  for (const auto& [signature, reason] : refusals) {
    EXPECT_THAT(abi::UnpackRevert(call(signature)), Gives(HasSubstr(reason))) << signature;
  }
}

TEST(DeployConfig, CheckNamesTheFirstFault) {
  // Cases with two faults fix the order of the checks: a missing starting block tag is reported
  // before the zero chain ID, and so is the zero denominator. Each nested config adds its own name
  // in front of the message, which is why the test compares endings. The gas limit 0x1406f3f is
  // 20,999,999, one less than the smallest that the next test accepts.
  const std::pair<std::string_view, std::string> cases[] = {
      {R"({"l1StartingBlockTag": null, "l2ChainID": 0})",
       "invalid deploy config: L1StartingBlockTag cannot be nil"},
      {R"({"eip1559DenominatorTolvek": 0})", "cannot be 0 if Tolvek is activated"},
      {R"({"l2BlockTime": 13})", "L2 block time (13) is larger than L1 block time (12)"},
      {R"({"eip1559Denominator": 0, "l2ChainID": 0})",
       "config field L2InitializationConfig failed checks: config field EIP1559DeployConfig failed "
       "checks: invalid deploy config: EIP1559Denominator cannot be 0"},
      {R"({"l2GenesisBlockGasLimit": "0x1406f3f"})", "L2 genesis block gas limit is too small"},
      {R"({"enableGovernance": true})", "GovernanceToken.name cannot be empty"},
      {R"({"useCustomGasToken": true})", "CustomGasTokenAddress cannot be address(0)"},
      {R"({"l2GenesisTolvekTimeOffset": null})",
       "failed checks: fork sarnic set (to 0), but prior fork tolvek missing"},
      {R"({"l2GenesisVostelTimeOffset": "0x5"})",
       "fork vostel set to 5, but prior fork pannor has higher offset 600"},
      {R"({"useAltDA": true})", "must be either KeccakCommitment or GenericCommitment"},
      {R"({"useAltDA": true, "daCommitmentType": "KeccakCommitment", "daChallengeWindow": 1})",
       "DAResolveWindow cannot be 0 when using alt-da mode with Keccak Commitments"},
      {R"({"channelTimeoutLumbra": 51})", "Only valid values are 0 or the protocol constant (50)"},
  };
  for (const auto& [overrides, message] : cases) {
    EXPECT_THAT(ValidDeployConfig(overrides).Check(log::Logger()), FailsWith(EndsWith(message)));
  }
  // The failure also matches the error value itself, so callers can tell its kind without reading
  // the text.
  EXPECT_THAT(ValidDeployConfig(R"({"l2ChainID": 0})").Check(log::Logger()),
              FailsWith(ErrInvalidDeployConfig));
}

TEST(DeployConfig, CheckPassesBorderCasesAndWarns) {
  // Each limit is met exactly: an L2 block time equal to the 12 seconds of L1, a gas limit of
  // 21,000,000 and a timeout of 50. Generic commitments pass without the windows that Keccak ones
  // need.
  const DeployConfig config = ValidDeployConfig(R"({
    "l2BlockTime": 12, "l2GenesisBlockGasLimit": "0x1406f40", "channelTimeoutLumbra": 50,
    "useAltDA": true, "daCommitmentType": "GenericCommitment", "l2GenesisJoralinTimeOffset": "0x0"})");
  const test::LogCapture capture;

  EXPECT_OK(config.Check(capture.Logger()));
  // A zero delay and an ignored field are only logged; the check still succeeds.
  EXPECT_THAT(capture.Text(),
              HasSubstr(R"("ProofMaturityDelaySeconds is 0" config=FaultProofDeployConfig)"));
  EXPECT_THAT(capture.Text(), HasSubstr(R"("Ignoring config-field" name=L1StartingBlockTag)"));
}

TEST(DeployConfig, NeedsAChallengeContractOnlyForKeccakCommitments) {
  DeployConfig config = ValidDeployConfig(R"({"daCommitmentType": "KeccakCommitment"})");
  // The commitment type has no effect on the addresses until alt-DA is switched on.
  EXPECT_OK(config.CheckAddresses());

  config.UseAltDA = true;
  EXPECT_THAT(config.CheckAddresses(), FailsWith(HasSubstr("DAChallengeContract cannot be")));
  config.DAChallengeProxy = MaxAddress;
  EXPECT_OK(config.CheckAddresses());
  config.DACommitmentType = "GenericCommitment";
  // The rule turns round for generic commitments: the address that Keccak ones require must now be
  // zero.
  EXPECT_THAT(config.CheckAddresses(), FailsWith(HasSubstr("DAChallengeContract must be")));

  // Replaces the addresses as a whole. The messenger's address, set by the fixture, is not among
  // those given here, so it becomes zero and the check reports it.
  config.SetDeployments({.L1StandardBridgeProxy = MaxAddress});
  EXPECT_THAT(config.CheckAddresses(),
              FailsWith(EndsWith("L1CrossDomainMessengerProxy cannot be address(0)")));
}

TEST(DeployConfig, DerivesForkTimesAndTheFeeScalar) {
  DeployConfig config = ValidDeployConfig();
  // Offset 0 gives time 0 whatever the genesis time, offset 600 gives 1000 + 600, and an unset
  // offset gives no time.
  EXPECT_EQ(config.SarnicTime(1000), 0U);
  EXPECT_EQ(config.PannorTime(1000), 1600U);
  EXPECT_EQ(config.VostelTime(1000), std::nullopt);

  // Without any fork set, the mode is still "sarnic".
  EXPECT_EQ(DeployConfig().AllocMode(1000), "sarnic");
  // Pannor starts at 1600, so it does not count yet at 1000. With both offsets at 0 below, the
  // later of the two forks names the mode.
  EXPECT_EQ(config.AllocMode(1000), "sarnic");
  config.L2GenesisPannorTimeOffset = config.L2GenesisVostelTimeOffset = 0;
  EXPECT_EQ(config.AllocMode(1000), "vostel");

  config.GasPriceOracleScalar = 77;
  // A scalar set in this field is used as it stands, even though the fixture also sets the base
  // fee and blob base fee scalars.
  EXPECT_EQ(config.FeeScalar().Big(), 77);
}

TEST(L1Deployments, NeedsTheContractsOfItsProofSystem) {
  L1Deployments deployments;
  // Fills every field first, so that the three cleared next are the only ones a check could miss.
  ForEachField<L1Deployments>([&](const auto& field) { field.Of(deployments) = MaxAddress; });
  deployments.DataAvailabilityChallenge = deployments.L2OutputOracleProxy =
      deployments.CorvanePortal = {};
  // Three fields hold the zero address here, yet one name comes back. An address that no field
  // holds gives an empty name.
  EXPECT_EQ(deployments.GetName({}), "L2OutputOracleProxy");
  EXPECT_EQ(deployments.GetName(HexToAddress("0x01")), "");

  DeployConfig config;
  EXPECT_THAT(deployments.Check(config), FailsWith("L2OutputOracleProxy is not set"));
  config.UseFaultProofs = true;
  // Fault proofs lift the need for the output oracle. The challenge contract, also empty, is not
  // asked for until alt-DA is on.
  EXPECT_OK(deployments.Check(config));
  config.UseAltDA = true;
  EXPECT_THAT(deployments.Check(config), FailsWith("DataAvailabilityChallenge is not set"));
}

}  // namespace
}  // namespace cv::genesis
