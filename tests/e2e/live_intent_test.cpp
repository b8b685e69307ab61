#include "chain/system_config.h"
#include "e2e/live_runs.h"

// What a live run refuses before its first transaction, whatever the intent, the state or the
// bundles hold.
namespace cv::test {
namespace {

/// A copy of the example bundle, without one of its artifacts if it is named.
class BundleCopy : public TempDir {
 public:
  explicit BundleCopy(const Path& without = {}) {
    std::filesystem::copy(Workdir::ExampleBundle(), Name(),
                          std::filesystem::copy_options::recursive);
    if (!without.empty()) {
      std::filesystem::remove(*this / without);
    }
  }

  std::string Locator() const { return Workdir::LocatorOf(Name()); }
};

TEST(LiveIntent, SendsNothingWithABundleThatLacksAnArtifactOfALaterStage) {
  const LiveChain l1;
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"l1", "DeployTessaran.s.sol/DeployTessaran.json"},
      {"l1", "DeployImplementations.s.sol/DeployImplementations.json"},
      {"l1", "CVContractsManager.sol/CVContractsManager.json"},
      {"l1", "SystemConfig.sol/SystemConfig.json"},
      {"l2", "L2Genesis.s.sol/L2Genesis.json"},
  };
  for (const auto& [layer, artifact] : cases) {
    SCOPED_TRACE(artifact);
    const BundleCopy bundle{Path(artifact)};
    const Workdir workdir;
    l1.Init(workdir, "901");
    workdir.Edit("intent.toml",
                 fmt::format("{}ContractsLocator = \"{}\"", layer, Workdir::ExampleLocator()),
                 fmt::format("{}ContractsLocator = \"{}\"", layer, bundle.Locator()));
    ExpectRefusal(workdir, {"apply"},
                  fmt::format("the {} bundle lacks what a stage needs: failed to read artifact {}",
                              layer == "l1" ? "L1" : "L2", artifact),
                  l1.Access());
  }
  EXPECT_EQ(l1.Mined(), 0);
}

// The manager is called on L1, and its chain found by its event: an interface that doesn't fit is
// refused before the first stage pays.
TEST(LiveIntent, SendsNothingWithAManagerWhoseInterfaceDoesNotFit) {
  const LiveChain l1;
  const Path manager = "CVContractsManager.sol/CVContractsManager.json";
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {R"("name":"batcher")", R"("name":"sequencer")",
       "the contracts manager's deploy takes another input"},
      {R"({"name":"deployer","type":"address","indexed":true)",
       R"({"name":"deployer","type":"address","indexed":false)",
       "does not index both l2ChainId and deployer"},
      {R"("name":"deployOutput")", R"("name":"output")", "Deployed event gives no deployOutput"},
  };
  for (const auto& [from, to, message] : cases) {
    SCOPED_TRACE(message);
    const BundleCopy bundle;
    const std::string artifact = Must(ReadFile(bundle / manager));
    ASSERT_TRUE(Contains(artifact, from));
    Must(WriteFile(bundle / manager, ReplaceAll(artifact, from, to)));
    const Workdir workdir;
    l1.Init(workdir, "901", bundle.Locator());
    ExpectRefusal(workdir, {"apply"}, message, l1.Access());
  }
  EXPECT_EQ(l1.Mined(), 0);
}

// Each artifact is needed only while a stage that loads it is still to run.
TEST(LiveIntent, NeedsNoArtifactOfAStageThatIsRecorded) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  workdir.Output({"apply"}, l1.Access());

  std::string locator = Workdir::ExampleLocator();
  // The manager's interface reads the recorded call that deployed the chain, and without it the
  // last complete run tells its roles.
  for (const Path artifact : {"DeployTessaran.s.sol/DeployTessaran.json",
                              "CVContractsManager.sol/CVContractsManager.json"}) {
    const BundleCopy bundle{artifact};
    workdir.Edit("intent.toml", locator, bundle.Locator());
    locator = bundle.Locator();
    workdir.Output({"apply"}, l1.Access());
  }
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
}

TEST(LiveIntent, TakesOnlyTheTwoStrategiesAndNeverSwitches) {
  const LiveChain l1;
  for (const std::string_view strategy : {"Live", "Genesis", ""}) {
    const Workdir fresh;
    l1.Init(fresh, "901");
    fresh.Edit("intent.toml", R"("live")", fmt::format(R"("{}")", strategy));
    const Outcome refused =
        ExpectRefusal(fresh, {"apply"},
                      fmt::format("invalid deploymentStrategy \"{}\": deployment strategy must be "
                                  "'live' or 'genesis'",
                                  strategy),
                      l1.Access());
    EXPECT_THAT(refused.Out, Not(HasSubstr("strategy=genesis"))) << strategy;
  }

  // A directory whose first stage is on L1, as a run that stopped there leaves it.
  const Workdir workdir;
  l1.Init(workdir, "901");
  workdir.Output({"apply"}, l1.Access());
  deployer::State first_stage = workdir.State();
  first_stage.ImplementationsDeployment.reset();
  first_stage.Chains.clear();
  first_stage.AppliedIntent.reset();
  Must(deployer::WriteState(workdir.Name(), first_stage));
  const uint64_t mined = l1.Mined();

  workdir.Edit("intent.toml", R"("live")", R"("genesis")");
  ExpectRefusal(workdir, {"apply"}, "deploymentStrategy is immutable: was live, is genesis");
  workdir.Edit("intent.toml", R"("genesis")", R"("Live")");
  ExpectRefusal(workdir, {"apply"}, "deploymentStrategy is immutable: was live, is Live");
  EXPECT_EQ(l1.Mined(), mined);

  // A genesis directory takes a hand-edited strategy that does the same.
  const Workdir genesis;
  genesis.Init("901");
  genesis.Output({"apply"});
  genesis.Edit("state.json", R"("deploymentStrategy": "genesis")", R"("deploymentStrategy": "x")");
  genesis.Output({"apply"});
  EXPECT_EQ(genesis.State().DeploymentStrategy->Text, "genesis");
}

/// The batcher that the chain's system configuration on L1 holds: the example's keeps its settings
/// in one public record, the batcher first.
Address BatcherOnL1(const LiveChain& l1, const deployer::ChainState& chain) {
  const Hash settings = Keccak256(AsBytes("settings()"));
  const Bytes answer = Must(l1.Client().CallContract(
      Context(),
      {.To = chain.SystemConfigProxyAddress, .Data = Bytes(settings.begin(), settings.begin() + 4)},
      eth::kLatest));
  return BytesToAddress(ByteView(answer).subspan(12, AddressLength));
}

// L1 keeps a deployed chain's roles, and the documents must name those: whether the run that
// deployed it came to its end or not, in a state of an earlier version, which kept only the hashes
// of what it signed, and in one whose last run an earlier version let apply another batcher. Each
// deployment serves two of these: a case sends nothing, and starts from the state that the
// deployment left.
TEST(LiveIntent, KeepsTheRolesOfADeployedChain) {
  enum class Deployed : uint8_t {
    kByAFinishedRun,
    kAndAppliedWithAnotherBatcherByAnEarlierVersion,
    kByAKilledRun,
    kByAKilledRunOfAnEarlierVersion,
  };
  const Address other = BigToAddress(0xba7c4e2);
  for (const bool finished : {true, false}) {
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    if (finished) {
      workdir.Output({"apply"}, l1.Access());
    } else {
      KillOnceAChainIsRecorded(l1, workdir);
    }
    const deployer::State left = workdir.State();
    const uint64_t mined = l1.Mined();
    ASSERT_EQ(mined, kOneChainTxs);

    for (const Deployed deployed :
         finished
             ? std::array{Deployed::kByAFinishedRun,
                          Deployed::kAndAppliedWithAnotherBatcherByAnEarlierVersion}
             : std::array{Deployed::kByAKilledRun, Deployed::kByAKilledRunOfAnEarlierVersion}) {
      SCOPED_TRACE(static_cast<int>(deployed));
      deployer::State edited = left;
      if (deployed == Deployed::kByAKilledRunOfAnEarlierVersion) {
        for (deployer::RecordedTransaction& tx : edited.Transactions) {
          tx.Stage.clear();
          tx.Raw.reset();
        }
      }
      if (deployed == Deployed::kAndAppliedWithAnotherBatcherByAnEarlierVersion) {
        edited.AppliedIntent->Chains.at(0).Roles.Batcher = other;
      }
      Must(deployer::WriteState(workdir.Name(), edited));

      const deployer::State recorded = workdir.State();
      ASSERT_EQ(recorded.Chains.size(), 1);
      ASSERT_EQ(recorded.AppliedIntent.has_value(), finished);
      // The manager's deploy is the last transaction of the account.
      const Hash call = recorded.Transactions.back().Hash;
      const Address batcher = BatcherOnL1(l1, recorded.Chains.at(0));
      const Outcome rollup = workdir.Run({"inspect", "rollup", "901"});

      const std::string line = fmt::format(R"(batcher = "{}")", ToLower(batcher.Hex()));
      workdir.Edit("intent.toml", line, fmt::format(R"(batcher = "{}")", ToLower(other.Hex())));
      ExpectRefusal(workdir, {"apply"},
                    fmt::format("the chain is on L1 with the roles that transaction {} deployed "
                                "it with: roles.batcher of chain 901 is immutable: was {}, is {}",
                                call, batcher, other),
                    l1.Access());
      EXPECT_EQ(l1.Mined(), mined);
      EXPECT_EQ(BatcherOnL1(l1, recorded.Chains.at(0)), batcher);
      const Outcome unchanged = workdir.Run({"inspect", "rollup", "901"});
      EXPECT_EQ(unchanged.ExitStatus, rollup.ExitStatus);
      EXPECT_EQ(unchanged.Out, rollup.Out);

      // With the batcher restored, the run comes to its end, and the documents name L1's.
      workdir.Edit("intent.toml", fmt::format(R"(batcher = "{}")", ToLower(other.Hex())), line);
      workdir.Output({"apply"}, l1.Access());
      EXPECT_EQ(l1.Mined(), mined);
      const json::Value document = JSON(workdir.Output({"inspect", "rollup", "901"}));
      EXPECT_EQ(HexToAddress(document["genesis"]["system_config"]["batcherAddr"].Text()), batcher);
    }
  }
}

/// The settings that the chain's system configuration on L1 holds, after its batcher and unsafe
/// block signer: its fee scalars and its gas limit.
struct SettingsOnL1 {
  uint64_t BaseFeeScalar = 0;
  uint64_t BlobBaseFeeScalar = 0;
  uint64_t GasLimit = 0;

  bool operator==(const SettingsOnL1&) const = default;
  friend void PrintTo(const SettingsOnL1& settings, std::ostream* out) {
    *out << fmt::format("{{scalars {} and {}, gas limit {}}}", settings.BaseFeeScalar,
                        settings.BlobBaseFeeScalar, settings.GasLimit);
  }
};

SettingsOnL1 SettingsOf(const LiveChain& l1, const deployer::ChainState& chain) {
  const Hash settings = Keccak256(AsBytes("settings()"));
  const Bytes answer = Must(l1.Client().CallContract(
      Context(),
      {.To = chain.SystemConfigProxyAddress, .Data = Bytes(settings.begin(), settings.begin() + 4)},
      eth::kLatest));
  EXPECT_GE(answer.size(), 5 * 32);
  const auto word = [&](size_t index) {
    return answer.size() < 5 * 32
               ? 0
               : BigInt::FromBytes(ByteView(answer).subspan(index * 32, 32)).Uint64();
  };
  return {.BaseFeeScalar = word(2), .BlobBaseFeeScalar = word(3), .GasLimit = word(4)};
}

/// The same settings as a rollup configuration gives them.
SettingsOnL1 SettingsOf(const json::Value& rollup) {
  const json::Value& config = rollup["genesis"]["system_config"];
  const chain::PannorScalars scalars =
      Must(chain::DecodeScalar(BytesTo<chain::Bytes32>(FromHex(config["scalar"].Text()))));
  EXPECT_EQ(config["overhead"].Text(), "0x" + std::string(64, '0'));
  return {.BaseFeeScalar = scalars.BaseFeeScalar,
          .BlobBaseFeeScalar = scalars.BlobBaseFeeScalar,
          .GasLimit = std::stoull(std::string(config["gasLimit"].Text()))};
}

// The chain's system config on L1 keeps the gas limit that its L2 genesis block starts with, which
// the documents give and a later run can't change, and fee scalars of its own, which no override
// changes: the deploy config's are those of the documents and the L2 genesis.
TEST(LiveIntent, KeepsTheSystemConfigOfADeployedChain) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  workdir.Edit("intent.toml", "[tessaranRoles]",
               "globalDeployOverrides = {l2GenesisBlockGasLimit = \"0x5f5e100\", "
               "gasPriceOracleBaseFeeScalar = 2000}\n[tessaranRoles]");
  workdir.Output({"apply"}, l1.Access());
  const deployer::ChainState chain = workdir.State().Chains.at(0);
  const SettingsOnL1 on_l1 = {1368, 801'949, 100'000'000};
  EXPECT_EQ(SettingsOf(l1, chain), on_l1);
  const std::string rollup = workdir.Output({"inspect", "rollup", "901"});
  EXPECT_EQ(SettingsOf(JSON(rollup)), (SettingsOnL1{2000, 810'949, 100'000'000}));

  const uint64_t mined = l1.Mined();
  workdir.Edit("intent.toml", "0x5f5e100", "0x3938700");
  ExpectRefusal(workdir, {"apply"},
                "l2GenesisBlockGasLimit of chain 901, which its system config keeps, is "
                "immutable: was 100000000, is 60000000",
                l1.Access());
  EXPECT_EQ(l1.Mined(), mined);
  EXPECT_EQ(SettingsOf(l1, chain), on_l1);
  EXPECT_EQ(workdir.Output({"inspect", "rollup", "901"}), rollup);

  // Undone, the run comes to its end with nothing to send.
  workdir.Edit("intent.toml", "0x3938700", "0x5f5e100");
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), mined);
  EXPECT_EQ(workdir.Output({"inspect", "rollup", "901"}), rollup);
}

TEST(LiveIntent, RefusesAStateWithAStageWithoutTheOneItBuildsOn) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  workdir.Output({"apply"}, l1.Access());
  const deployer::State finished = workdir.State();
  const uint64_t mined = l1.Mined();

  // The shared contracts gone from the record, which a run would deploy anew.
  deployer::State edited = finished;
  edited.TessaranDeployment.reset();
  Must(deployer::WriteState(workdir.Name(), edited));
  ExpectRefusal(workdir, {"apply"},
                "the state records implementationsDeployment without tessaranDeployment",
                l1.Access());

  edited = finished;
  edited.ImplementationsDeployment.reset();
  Must(deployer::WriteState(workdir.Name(), edited));
  ExpectRefusal(workdir, {"apply"}, "the state records chain 901 without implementationsDeployment",
                l1.Access());
  EXPECT_EQ(l1.Mined(), mined);
}

}  // namespace
}  // namespace cv::test
