#include "deployer/pipeline/pipeline.h"

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "chain/signer.h"
#include "crypto/contract_address.h"
#include "crypto/keys.h"
#include "deployer/pipeline/l1_state.h"
#include "deployer/pipeline/stages.h"
#include "deployer/pipeline/state_record.h"
#include "deployer/script_host.h"
#include "deployer/scripts/deploy_implementations.h"
#include "deployer/scripts/deploy_tessaran.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/paths.h"

namespace cv::deployer::pipeline {
namespace {

using testing::ElementsAre;
using testing::Key;

constexpr Address kDeployer = HexToAddress("0xde");

Status FixedRandom(ByteSpan out) {
  std::ranges::fill(out, 7);
  return {};
}

/// Refuses to send once `Failure` is set and something is queued. With a `Clock`, each broadcast
/// waits for its receipts a while and keeps how long the checks then have.
struct CountingBroadcaster : Broadcaster {
  BroadcastReport Broadcast(const Context&, const StageChecks& checks) override {
    if (Clock != nullptr) {
      Clock->Advance(std::chrono::minutes(5));
      ChecksTime.push_back(checks.Context().Deadline() - Clock->Now());
    }
    Batches.push_back(std::exchange(Queued, 0));
    return {.Err = Batches.back() > 0 ? Failure : Status()};
  }
  bool Hook(script::Broadcast) override {
    ++Queued;
    return true;
  }

  size_t Queued = 0;
  std::vector<size_t> Batches;
  Status Failure;
  test::ManualClock* Clock = nullptr;
  std::vector<Duration> ChecksTime;
};

/// One run's surroundings, over the scripts in project/.
struct Process {
  explicit Process(uint64_t nonce = 0)
      : Host(
            Must(DefaultScriptHost(Context(), Sender, Log.Logger(), Artifacts, nonce, kDeployer))) {
  }

  Status Apply(const Intent& intent, State state = {.Version = 1}) {
    return ApplyPipeline(Env, intent, state);
  }

  Status Write(const State& state) {
    Written.push_back(CV_TRY(json::Unmarshal<State>(CV_TRY(json::Marshal(state)))));
    return {};
  }

  test::ManualClock Clock;
  test::LogCapture Log;
  CountingBroadcaster Sender;
  script::StatDirFs Artifacts{test::ForgeDir("deployer_project") / "forge-artifacts"};
  /// A real chain's genesis, whose documents a run checks before it sends anything.
  script::StatDirFs L2Artifacts{test::ForgeDir("devnet") / "forge-artifacts"};
  std::unique_ptr<script::Host> Host;
  std::vector<State> Written;
  pipeline::Env Env = {
      .Context = Context(Clock),
      .StateWriter = std::bind_front(&Process::Write, this),
      .Artifacts = {Artifacts, L2Artifacts},
      .L1ScriptHost = *Host,
      .Broadcaster = Sender,
      .Deployer = kDeployer,
      .Logger = Log.Logger(),
      .Random = FixedRandom,
  };
};

Intent IntentFor(std::initializer_list<int> ids) {
  Intent intent = {
      .DeploymentStrategy = {"genesis"},
      .L1ChainID = 1,
      .TessaranRoles = TessaranRoles(),
      .L1ContractsLocator = DefaultL1ContractsLocator(),
  };
  // Each role has a holder of its own, which a chain's documents must name.
  ChainRoles roles;
  uint64_t holder = 0xb0;
  ForEachField<ChainRoles>([&](const auto& field) { field.Of(roles) = BigToAddress(++holder); });
  for (const int id : ids) {
    intent.Chains.push_back({.ID = BigToHash(id), .Roles = roles});
  }
  return intent;
}

TEST(Pipeline, SendsAndWritesAfterEveryStage) {
  Process run;
  ASSERT_OK(run.Apply(IntentFor({901, 902})));

  EXPECT_THAT(run.Sender.Batches, ElementsAre(0, 1, 1, 1, 0, 1, 0, 0, 0));
  ASSERT_EQ(run.Written.size(), 10);
  EXPECT_FALSE(run.Written[8].AppliedIntent);

  const State& state = run.Written.back();
  EXPECT_EQ(state.AppliedIntent, IntentFor({901, 902}));
  EXPECT_TRUE(state.Chains[1].Allocs->Data().Accounts.contains(
      HexToAddress("0x4200000000000000000000000000000000000000")));
  EXPECT_EQ(state.Chains[1].StartBlock->Time, 1734773405);
  EXPECT_THAT(run.Log.Text(), HasSubstr("release dev"));
}

TEST(Pipeline, ResumesFromEveryWrittenStateToTheSameEnd) {
  Process whole;
  ASSERT_OK(whole.Apply(IntentFor({901, 902})));

  for (size_t stage = 0; stage < whole.Written.size(); ++stage) {
    Process resumed;
    ASSERT_OK(resumed.Apply(IntentFor({901, 902}), whole.Written[stage])) << stage;
    // One that begins at the end has nothing to write.
    const bool at_end = stage + 1 == whole.Written.size();
    ASSERT_EQ(resumed.Written.empty(), at_end) << stage;
    EXPECT_TRUE((at_end ? whole.Written[stage] : resumed.Written.back()) == whole.Written.back())
        << stage;
  }
}

TEST(Pipeline, KeepsTheNodesNonceInALiveDeployment) {
  Process first;
  ASSERT_OK(first.Apply(IntentFor({901})));

  Process live(40);
  ASSERT_OK(RestoreL1State(live.Env, {.DeploymentStrategy = {"live"}}, first.Written.back()));
  EXPECT_EQ(live.Host->GetNonce(kDeployer), 40);
  EXPECT_EQ(live.Host->GetNonce(crypto::CreateAddress(kDeployer, 0)), 1);
}

TEST(Pipeline, RecordsNoStageThatFailed) {
  Process unsent;
  unsent.Sender.Failure = Error("no funds");
  EXPECT_THAT(unsent.Apply(IntentFor({901})),
              FailsWith("failed to broadcast stage deploy-tessaran: no funds"));
  ASSERT_FALSE(unsent.Written.empty());
  EXPECT_FALSE(unsent.Written.back().TessaranDeployment);

  // A chain's genesis would fail once its L1 contracts are paid for, so the first stage refuses.
  Intent intent = IntentFor({901, 902});
  intent.Chains[1].DeployOverrides["l2BlockTime"] = Must(json::Parse("true"));
  Process run;
  EXPECT_THAT(run.Apply(intent),
              FailsWith("error in pipeline stage apply: invalid deploy config for chain 902: error "
                        "merging chain L2 overrides: cannot unmarshal bool into field l2BlockTime "
                        "of type uint64"));
  EXPECT_THAT(run.Sender.Batches, testing::IsEmpty());
  EXPECT_THAT(run.Written, testing::IsEmpty());

  // A chain whose genesis is made keeps it, but the intent that a run applies gives its rollup
  // configuration, which must still be one.
  Process whole;
  ASSERT_OK(whole.Apply(IntentFor({901, 902})));
  Process rerun;
  EXPECT_THAT(
      rerun.Apply(intent, whole.Written.back()),
      FailsWith(HasSubstr("the deployment would fail, so nothing was recorded: the documents of "
                          "chain 902 would be invalid: failed to combine L2 init config")));
  EXPECT_THAT(rerun.Written, testing::IsEmpty());
}

// The check of the documents hashes no genesis state, but still refuses one that can't be hashed.
TEST(Pipeline, RefusesAllocationsWhoseStateCantBeHashed) {
  Process whole;
  ASSERT_OK(whole.Apply(IntentFor({901})));
  State edited = whole.Written.back();
  edited.AppliedIntent.reset();
  chain::ForgeAllocs allocs = edited.Chains[0].Allocs->Data();
  allocs.Accounts.begin()->second.Balance = BigInt(1) << 256;
  edited.Chains[0].Allocs = GzipData(std::move(allocs));

  Process rerun;
  EXPECT_THAT(rerun.Apply(IntentFor({901}), edited),
              FailsWith(HasSubstr("nothing was recorded: the documents of chain 901 would be "
                                  "invalid: failed to build L2 genesis: overflow: balance of")));
  EXPECT_THAT(rerun.Written, testing::IsEmpty());
}

// However long a stage's transactions take, its checks get their whole bound, and no stage's
// bound is another's.
TEST(Pipeline, GivesTheChecksOfEachStageTheirOwnBound) {
  Process run;
  run.Sender.Clock = &run.Clock;
  ASSERT_OK(run.Apply(IntentFor({901})));
  EXPECT_THAT(run.Sender.ChecksTime, testing::SizeIs(6));
  EXPECT_THAT(run.Sender.ChecksTime, testing::Each(kChecksBound));
}

TEST(Pipeline, StopsWhenCancelled) {
  Process run;
  run.Env.StateWriter = [&](const State& state) {
    run.Env.Context.Cancel(Error("interrupted"));
    return run.Write(state);
  };
  EXPECT_THAT(run.Apply(IntentFor({901})), FailsWith("interrupted"));
  EXPECT_EQ(run.Written.size(), 1);
}

TEST(Pipeline, GivesALiveReleaseItsStandardVersions) {
  Intent intent = IntentFor({});
  intent.DeploymentStrategy = {"live"};
  State state = {.TessaranDeployment = TessaranDeployment(), .L1StateDump = GzipData()};
  Process run;

  intent.L1ChainID = 5;
  EXPECT_THAT(DeployImplementations(run.Env, intent, state),
              FailsWith("error getting standard versions TOML: unsupported chain ID: 5: published "
                        "releases are for chains 1 and "
                        "11155111 only"));

  intent.L1ChainID = 1;
  ASSERT_OK(DeployImplementations(run.Env, intent, state));
  EXPECT_THAT(run.Log.Text(), HasSubstr("release cv-contracts/v1.6.0"));
  EXPECT_THAT(run.Log.Text(), HasSubstr("l2_output_oracle"));
}

// Every state written holds the ledger's record as it stands, never the transactions of a stage's
// own copy of the state, and a version that the ledger adds goes into the state last written; a
// state that is the one last written is not written again.
TEST(StateRecord, WritesTheLedgersRecordWithEveryState) {
  std::vector<State> written;
  const State read = {.Transactions = {{.Nonce = 4, .Hash = BigToHash(4)}}};
  Ledger ledger;
  StateRecord record(
      [&](const State& state) {
        written.push_back(state);
        return Status();
      },
      read, ledger);
  ledger.Open(
      read.Transactions,
      [&](const std::vector<RecordedTransaction>& transactions) {
        return record.SetTransactions(transactions);
      },
      "deploy-tessaran");

  State stage = read;
  stage.Create2Salt = BigToHash(1);
  stage.Transactions.clear();
  ASSERT_OK(record.Record(stage));
  ASSERT_EQ(written.size(), 1);
  EXPECT_EQ(written[0].Create2Salt, BigToHash(1));
  EXPECT_EQ(written[0].Transactions, ledger.All()) << "with the stage that the ledger gave";
  EXPECT_EQ(written[0].Transactions.at(0).Stage, "deploy-tessaran");

  const crypto::PrivateKey key = Must(crypto::GenerateKey());
  const chain::Transaction tx = Must(chain::SignTx(
      chain::NewTx(chain::DynamicFeeTx{.ChainID = 900, .Nonce = 5, .GasFeeCap = 1, .Gas = 21'000}),
      chain::LatestSignerForChainID(BigInt(900)), key));
  ASSERT_OK(ledger.Add("deploy-implementations", tx));
  ASSERT_EQ(written.size(), 2);
  EXPECT_EQ(written[1].Create2Salt, BigToHash(1));
  EXPECT_EQ(written[1].Transactions, ledger.All());
  EXPECT_EQ(written[1].Transactions.size(), 2);

  stage.Transactions = read.Transactions;  // As a stage's copy from before the version.
  ASSERT_OK(record.Record(stage));
  EXPECT_EQ(written.back().Transactions, ledger.All());
  EXPECT_EQ(written.size(), 2) << "the state last written is not written again";

  stage.Create2Salt = BigToHash(2);
  ASSERT_OK(record.Record(stage));
  ASSERT_EQ(written.size(), 3);
  EXPECT_EQ(written[2].Create2Salt, BigToHash(2));
}

TEST(Scripts, LeaveNothingOfThemselvesAfterAFailure) {
  Process run;
  EXPECT_THAT(scripts::DeployTessaran(*run.Host, {.Paused = true}),
              FailsWith(testing::ContainsRegex("^failed to run DeployTessaran script: .*paused")));
  EXPECT_THAT(scripts::DeployImplementations(*run.Host, {.UseJoralin = true}),
              FailsWith(testing::ContainsRegex(
                  "^failed to link CVContractsManager label: .*CVContractsManagerJoralin.sol")));

  for (uint64_t nonce = 0; nonce < 2 * scripts::kAddressesPerRun; ++nonce) {
    const Address address = crypto::CreateAddress(script::ScriptDeployer, nonce);
    EXPECT_FALSE(run.Host->HasPrecompileOverride(address));
    EXPECT_EQ(run.Host->GetNonce(address), 0);
  }
}

}  // namespace
}  // namespace cv::deployer::pipeline
