#include <algorithm>
#include <csignal>
#include <numeric>
#include <set>
#include <string>

#include "crypto/contract_address.h"
#include "deployer/apply.h"
#include "deployer/broadcaster/ledger.h"
#include "deployer/signer.h"
#include "e2e/expectations.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/process.h"
#include "support/temp_dir.h"

// Runs of the live strategy on an L1 that others use too: another sender on the same key, a
// reorganisation, and a node that turns reads away.
namespace cv::test {
namespace {

using namespace std::chrono_literals;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

/// Sends one transfer from the deployer's key at `nonce`, and leaves it in the pool. `fees` go to
/// cast as they are.
void SendElsewhere(const LiveChain& l1, uint64_t nonce, const std::vector<std::string>& fees = {}) {
  std::vector<std::string> args = {"send",    BigToAddress(0xabcd).Hex(),
                                   "--value", "1",
                                   "--nonce", std::to_string(nonce),
                                   "--async", "--private-key",
                                   l1.Key(),  "--rpc-url",
                                   l1.HTTP()};
  args.insert(args.end(), fees.begin(), fees.end());
  const Outcome cast = RunProgram({FoundryProgram("cast"), args});
  ASSERT_EQ(cast.ExitStatus, 0) << cast.Err;
}

/// The settings of a run through `proxy` that logs into `log`.
deployer::ApplyConfig Through(const FaultyProxy& proxy, const LiveChain& l1, const Workdir& workdir,
                              const LogCapture& log) {
  return {.L1RPCUrl = "http://" + proxy.Host(),
          .Workdir = workdir.Name(),
          .PrivateKey = l1.Key(),
          .Logger = log.Logger()};
}

/// Runs `Apply` on `clock`, which moves on whenever the node is idle and the run waits for it,
/// and once `started` says so. `watch` runs all the while.
Status ApplyOnClock(ManualClock& clock, FaultyProxy& proxy, const deployer::ApplyConfig& config,
                    const std::function<bool()>& started, const std::function<void()>& watch) {
  auto run = InBackground([&] { return deployer::Apply(Context(clock), config); });
  while (run.wait_for(20ms) != std::future_status::ready) {
    watch();
    if (started() && proxy.WasIdle() && clock.Sleepers(/*within=*/60s) > 0) {
      clock.Advance(1s);
    }
  }
  return run.get();
}

TEST(LiveSharedNode, StopsAStageWhoseNonceAnotherSenderTook) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  // The first stage waits in the pool; the other sender's transaction is mined with it, at the
  // nonce that the next stage starts at.
  l1.Call("evm_setAutomine", false);
  WatchedApply apply(workdir, l1.Access());
  for (uint64_t sent = 0; sent < kTessaranTxs; ++sent) {
    ASSERT_TRUE(apply.AwaitHeld());
  }
  SendElsewhere(l1, kTessaranTxs);
  l1.Call("anvil_mine", "0x1");

  const Outcome taken = apply.Wait();
  EXPECT_EQ(taken.ExitStatus, 1);
  EXPECT_THAT(taken.Err, HasSubstr(fmt::format("nonce {} of {} was taken by transaction 0x",
                                               kTessaranTxs, l1.Deployer())));
  EXPECT_THAT(taken.Err, HasSubstr("that is not this one, so nothing was sent"));
  EXPECT_EQ(l1.Mined(), kTessaranTxs + 1);
  EXPECT_EQ(l1.Pending(), 0) << "the later nonces of the stage are not published";
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_TRUE(workdir.State().TessaranDeployment);

  // A rerun sends what an undisturbed run sends after the first stage.
  l1.Call("evm_setAutomine", true);
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs + 1);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// Two work directories on one key: the run of the other takes the nonces that this one planned,
// while this one plans. The refusal names the nonce, says that the account's nonces moved under the
// run and that nothing of the directory was lost, and a rerun finishes.
TEST(LiveSharedNode, SaysThatTheNoncesMovedUnderARunWhereAnotherDirectoryTookThem) {
  const LiveChain l1;
  const Workdir other;
  const Workdir workdir;
  l1.Init(other, "901");
  l1.Init(workdir, "902");
  const FaultyProxy proxy(
      l1.HTTP(), {.Mishap = Mishap::kHeld,
                  .Method = "eth_simulateV1",
                  .Hold = [&](const std::string&) { other.Output({"apply"}, l1.Access()); }});
  const Outcome lost = workdir.Run({"apply"}, l1.Access("http://" + proxy.Host()));
  EXPECT_EQ(lost.ExitStatus, 1);
  EXPECT_THAT(
      lost.Err,
      ContainsRegex(fmt::format(
          "nonce 0 of {} was taken by transaction 0x[0-9a-f]{{64}} that is not this one, so "
          "nothing was sent: the account's nonces moved under this run, as another sender "
          "of the same key used it \\(another work directory's run, say\\); nothing "
          "that this directory sent was lost; run apply again",
          l1.Deployer())));
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Pending(), 0);

  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// The last transaction of the first stage is taken out of the chain after its receipt came in,
// while the stage's receipts are read again before it is recorded.
TEST(LiveSharedNode, RecordsNoStageWhoseTransactionLeftTheChainBeforeTheRecord) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  // The stage's receipts are asked for in the order of its transactions, and once all are in the
  // first is asked for again.
  std::vector<std::string> asked;
  std::atomic<bool> reorganised = false;
  const auto reorganise = [&](const std::string& request) {
    const std::string hash(JSON(request)["params"].At(0).Text());
    if (std::ranges::find(asked, hash) == asked.end()) {
      asked.push_back(hash);
    } else if (asked.size() == kTessaranTxs && hash == asked.front() && !reorganised) {
      l1.Call("anvil_reorg", 1, std::vector<std::string>());
      reorganised = true;
    }
  };
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = "eth_getTransactionReceipt",
                                .Times = Fault::kForGood,
                                .Hold = reorganise});
  ManualClock clock;
  const LogCapture log;
  const deployer::ApplyConfig config = {.L1RPCUrl = "http://" + proxy.Host(),
                                        .Workdir = workdir.Name(),
                                        .PrivateKey = l1.Key(),
                                        .Logger = log.Logger()};
  auto run = InBackground([&] { return deployer::Apply(Context(clock), config); });
  while (run.wait_for(20ms) != std::future_status::ready) {
    if (proxy.WasIdle() && clock.Sleepers(/*within=*/10s) > 0) {
      clock.Advance(1s);
    }
  }
  EXPECT_TRUE(reorganised);
  EXPECT_THAT(run.get(),
              FailsWith(testing::ContainsRegex("failed to broadcast stage deploy-tessaran: .*"
                                               "was mined, but is in no block of the node's "
                                               "chain now")));
  EXPECT_EQ(l1.Mined(), kTessaranTxs - 1);
  EXPECT_FALSE(workdir.State().TessaranDeployment);

  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
  testing::Test::RecordProperty("mined", std::to_string(l1.Mined()));
}

// A reorganisation takes out the chain's deployment, the last transaction of a finished run, and
// then others of the run.
TEST(LiveSharedNode, PublishesAgainTheTransactionsOfFinishedStagesThatAReorganisationTookOut) {
  for (const int depth : {1, 3}) {
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    workdir.Output({"apply"}, l1.Access());
    const deployer::State finished = workdir.State();
    l1.Call("anvil_reorg", depth, std::vector<std::string>());
    ASSERT_LT(l1.Mined(), kOneChainTxs);

    workdir.Output({"apply"}, l1.Access());
    EXPECT_EQ(l1.Mined(), kOneChainTxs) << depth;
    EXPECT_EQ(l1.Reverted(), 0) << depth;
    EXPECT_EQ(l1.ChainsDeployed(), 1) << depth;
    EXPECT_EQ(workdir.State().Chains.at(0).SystemConfigProxyAddress,
              finished.Chains.at(0).SystemConfigProxyAddress);
    l1.ExpectTrue(workdir.State());
  }
}

TEST(LiveSharedNode, PublishesAgainWhatAReorganisationTookFromBelowAStage) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  // The first transaction of the second stage doesn't reach the node, so that the stage waits
  // while the last of the first, which is recorded by then, is taken out of the chain.
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHangUp,
                                .Method = "eth_sendRawTransaction",
                                .Spared = kProbeSends + kTessaranTxs});
  ManualClock clock;
  const LogCapture log;
  const deployer::ApplyConfig config = {.L1RPCUrl = "http://" + proxy.Host(),
                                        .Workdir = workdir.Name(),
                                        .PrivateKey = l1.Key(),
                                        .Logger = log.Logger()};
  auto run = InBackground([&] { return deployer::Apply(Context(clock), config); });
  bool reorganised = false;
  while (run.wait_for(20ms) != std::future_status::ready) {
    if (!reorganised && proxy.HasStruck()) {
      l1.Call("anvil_reorg", 1, std::vector<std::string>());
      reorganised = true;
    }
    if (proxy.WasIdle() && clock.Sleepers(/*within=*/60s) > 0) {
      clock.Advance(1s);
    }
  }
  const uint64_t lost = kTessaranTxs - 1;
  EXPECT_THAT(
      run.get(),
      FailsWith(HasSubstr(fmt::format("waits behind nonce {} of {}, which the node holds no "
                                      "transaction at",
                                      lost, l1.Deployer()))));
  EXPECT_EQ(l1.Mined(), lost);
  EXPECT_EQ(l1.Pending(), 0) << "what waits behind the gap is queued";
  const deployer::State failed = workdir.State();
  EXPECT_TRUE(failed.TessaranDeployment);
  EXPECT_FALSE(failed.ImplementationsDeployment);
  std::set<uint64_t> signed_nonces;
  for (const deployer::RecordedTransaction& tx : failed.Transactions) {
    EXPECT_TRUE(tx.Raw) << tx.Nonce;
    signed_nonces.insert(tx.Nonce);
  }
  for (uint64_t nonce = 0; nonce <= kTessaranTxs; ++nonce) {
    EXPECT_TRUE(signed_nonces.contains(nonce)) << "every published one is recorded: " << nonce;
  }

  // The rerun publishes the lost transaction again from the record, and the waiting ones run
  // behind it as they were signed to: the undisturbed run's transactions, and no more.
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// The refusal says, as where the nonces moved before the stage sent anything, that another sender
// of the key used them.
TEST(LiveSharedNode, StopsAStageOfWhichAnotherSenderReplacedAWaitingTransaction) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  // The first stage waits in the pool, where the other sender's transfer replaces one of its
  // transactions; then all are mined.
  constexpr uint64_t kReplaced = 3;
  l1.Call("evm_setAutomine", false);
  FaultyProxy proxy(l1.HTTP(), {.Method = "none"});
  ManualClock clock;
  const LogCapture log;
  std::optional<TimePoint> mined;
  const Status run = ApplyOnClock(
      clock, proxy, Through(proxy, l1, workdir, log), [&] { return mined.has_value(); },
      [&] {
        if (!mined && l1.Pending() == kTessaranTxs) {
          SendElsewhere(l1, kReplaced,
                        {"--gas-price", "500gwei", "--priority-gas-price", "200gwei"});
          ASSERT_EQ(l1.Pending(), kTessaranTxs) << "the transfer takes the place of ours";
          l1.Call("anvil_mine", "0x1");
          l1.Call("evm_setAutomine", true);
          mined = clock.Now();
        }
      });
  ASSERT_TRUE(mined);
  const Duration verdict = clock.Now() - *mined;
  testing::Test::RecordProperty(
      "verdictSeconds", std::to_string(std::chrono::floor<std::chrono::seconds>(verdict).count()));
  testing::Test::RecordProperty("reverted", std::to_string(l1.Reverted()));

  EXPECT_THAT(run, FailsWith(ContainsRegex(fmt::format(
                       "nonce {} of {} was taken by transaction 0x[0-9a-f]{{64}} that is not this "
                       "one: the account's nonces moved under this run, as another sender of the "
                       "same key used it \\(another work directory's run, say\\); run apply "
                       "again\n",
                       kReplaced, l1.Deployer()))));
  EXPECT_LE(verdict, 50s) << "one resubmission period, and the receipts read again";
  EXPECT_EQ(l1.Mined(), kTessaranTxs);
  EXPECT_EQ(l1.Pending(), 0);
  EXPECT_FALSE(workdir.State().TessaranDeployment);

  // The rerun that the refusal asks for runs the stage again from the account's count.
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kTessaranTxs + kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

struct SendFault {
  std::string Name;
  test::Fault Fault;
};

void PrintTo(const SendFault& test, std::ostream* out) { *out << test.Name; }

// The first publications of the first stage fail; the probe of the gas cap goes before them.
const SendFault kSendFaults[] = {
    {"Throttled",
     {.Mishap = Mishap::kThrottled,
      .Method = "eth_sendRawTransaction",
      .Spared = kProbeSends,
      .Times = 2}},
    {"AskedToRetryLater",
     {.Mishap = Mishap::kRetryLater,
      .Method = "eth_sendRawTransaction",
      .Spared = kProbeSends,
      .Times = 3}},
    {"Unavailable",
     {.Mishap = Mishap::kHTTPError, .Method = "eth_sendRawTransaction", .Spared = kProbeSends}},
    {"ReplyLost",
     {.Mishap = Mishap::kLostReply, .Method = "eth_sendRawTransaction", .Spared = kProbeSends}},
    {"ReplyCutOff",
     {.Mishap = Mishap::kCutOff, .Method = "eth_sendRawTransaction", .Spared = kProbeSends}},
};

using BusySends = testing::TestWithParam<SendFault>;

TEST_P(BusySends, ArePublishedAgainWithoutWaitingForAResubmission) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  FaultyProxy proxy(l1.HTTP(), GetParam().Fault);
  ManualClock clock;
  const LogCapture log;

  const TimePoint start = clock.Now();
  const Status run =
      ApplyOnClock(clock, proxy, Through(proxy, l1, workdir, log), [] { return true; }, [] {});
  const Duration took = clock.Now() - start;
  testing::Test::RecordProperty(
      "clockSeconds", std::to_string(std::chrono::floor<std::chrono::seconds>(took).count()));

  EXPECT_OK(run);
  EXPECT_TRUE(proxy.HasStruck());
  EXPECT_LT(took, 48s) << "no resubmission period passes";
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

INSTANTIATE_TEST_SUITE_P(When, BusySends, testing::ValuesIn(kSendFaults),
                         testing::PrintToStringParamName());

/// The signed bytes of each transaction of the latest block.
std::vector<std::string> RawTransactionsOfLatestBlock(const LiveChain& l1) {
  std::vector<std::string> raw;
  const json::Value block = l1.Call("eth_getBlockByNumber", "latest", false);
  for (const json::Value hash : block["transactions"].Elements()) {
    raw.emplace_back(l1.Call("eth_getRawTransactionByHash", hash.Text()).Text());
  }
  return raw;
}

/// Replaces the latest block with one that holds only `raw`.
void ReorganiseInto(const LiveChain& l1, std::span<const std::string> raw) {
  std::string pairs;
  for (const std::string& tx : raw) {
    pairs += fmt::format("{}[\"{}\", 0]", pairs.empty() ? "" : ",", tx);
  }
  const Outcome cast = RunProgram(
      {FoundryProgram("cast"),
       {"rpc", "--raw", "--rpc-url", l1.HTTP(), "anvil_reorg", fmt::format("[1, [{}]]", pairs)}});
  ASSERT_EQ(cast.ExitStatus, 0) << cast.Err;
}

// The run is killed while the chain's deployment waits behind the last transaction of the stage
// before, which a reorganisation took out after that stage was recorded.
TEST(LiveSharedNode, PublishesAgainWhatAReorganisationTookFromBelowAKilledRun) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  l1.Call("evm_setAutomine", false);
  WatchedApply apply(workdir, l1.Access());
  std::vector<std::string> recorded;  // The last recorded stage's transactions, as signed.
  const uint64_t stages[] = {kTessaranTxs, kImplementationsTxs, 1};
  for (const uint64_t& stage : stages) {
    if (&stage != stages) {
      l1.Call("anvil_mine", "0x1");
      recorded = RawTransactionsOfLatestBlock(l1);
    }
    for (uint64_t sent = 0; sent < stage; ++sent) {
      ASSERT_TRUE(apply.AwaitHeld());
    }
  }
  ASSERT_EQ(recorded.size(), kImplementationsTxs);
  ReorganiseInto(l1, std::span(recorded).first(kImplementationsTxs - 1));
  apply.Signal(SIGKILL);
  ASSERT_EQ(apply.Wait().ExitStatus, 128 + SIGKILL);
  ASSERT_EQ(l1.Mined(), kOneChainTxs - 2);
  const deployer::State killed = workdir.State();
  ASSERT_TRUE(killed.ImplementationsDeployment);
  ASSERT_EQ(killed.Transactions.size(), kOneChainTxs);

  // The lost transaction goes out again as it was signed, and the one behind it runs after it.
  l1.Call("evm_setAutomine", true);
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.ChainsDeployed(), 1);
  const deployer::State finished = workdir.State();
  EXPECT_EQ(finished.ImplementationsDeployment, killed.ImplementationsDeployment);
  EXPECT_EQ(finished.Transactions, killed.Transactions);
  l1.ExpectTrue(finished);
}

/// Kills a run of the bundle at `bundle` while the first stage waits in the pool, has another
/// sender on the key replace the stage's transaction at `nonce` at a higher fee, and mines the
/// pool: the stage's others are mined around it.
void KillWhereAnotherSenderTakesANonce(const LiveChain& l1, const Workdir& workdir, uint64_t nonce,
                                       const std::string& bundle = Workdir::ExampleLocator()) {
  l1.Init(workdir, "901", bundle);
  KillWhileInThePool(l1, workdir, 0);
  SendElsewhere(l1, nonce, {"--gas-price", "300gwei", "--priority-gas-price", "200gwei"});
  ASSERT_EQ(l1.Pending(), kTessaranTxs);
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
  ASSERT_EQ(l1.Mined(), kTessaranTxs);
}

/// Kills a run where another sender takes `nonce` (`KillWhereAnotherSenderTakesANonce`), reruns it
/// on a sound node, and expects it to finish where the stage failed, with nothing of ours reverted:
/// gives the rerun's log.
std::string RerunWhereAnotherSenderTookANonce(const LiveChain& l1, const Workdir& workdir,
                                              uint64_t nonce) {
  KillWhereAnotherSenderTakesANonce(l1, workdir, nonce);
  const uint64_t reverted = l1.Reverted();

  // The rerun asks a while for a receipt at the nonce, which a replica that lags may lack yet.
  FaultyProxy sound(l1.HTTP(), {.Times = 0});
  const LogCapture log;
  EXPECT_OK(ApplyThrough(sound, l1, workdir, log));
  EXPECT_THAT(log.Text(), HasSubstr("a nonce of the stage was taken on L1 by a transaction that "
                                    "this directory's record doesn't hold"));
  EXPECT_EQ(l1.Reverted(), reverted);
  EXPECT_EQ(l1.Pending(), 0);
  l1.ExpectTrue(workdir.State());
  return log.Text();
}

// While the run is down, another sender on the key replaces one of its transactions in the pool:
// the rerun runs the stage again from the account's count, and nothing of ours reverts. What the
// stage made before the nonce isn't kept: the admin that it made first was called after it, and
// handed over to its owner, which the node's replay shows. Kept, the admin would refuse the rest of
// the stage, made again.
TEST(LiveSharedNode, RunsTheStageOfAKilledRunAgainWhereAnotherSenderTookOneOfItsNonces) {
  const LiveChain l1;
  const Workdir workdir;
  const std::string log = RerunWhereAnotherSenderTookANonce(l1, workdir, 2);
  EXPECT_THAT(log, HasSubstr(fmt::format("changed a contract that the stage made or changed before "
                                         "it: what the stage made before is made again\" "
                                         "stage=deploy-tessaran nonce=6 contract={}",
                                         crypto::CreateAddress(l1.Deployer(), 0).Hex())));
  EXPECT_EQ(l1.Mined(), kTessaranTxs + kOneChainTxs);

  const uint64_t mined = l1.Mined();
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), mined);
}

// The same where the nonce is the stage's last: it is within what the record holds, and no older
// copy of state.json is told of.
TEST(LiveSharedNode, TellsOfNoOlderCopyWhereAnotherSenderTookTheLastNonceOfAStage) {
  const LiveChain l1;
  const Workdir workdir;
  const std::string log = RerunWhereAnotherSenderTookANonce(l1, workdir, kTessaranTxs - 1);
  EXPECT_EQ(log.find("as from a state.json that an older copy replaced"), std::string::npos);
}

// The same, rerun on a node restored from a dump, which keeps the blocks and their receipts but no
// state of old blocks, as any full node once the nonce was taken long enough ago. The block that
// holds the other sender's transaction, and its receipt, tell who took the nonce: the rerun
// finishes there as it does on a node that keeps the state of every block.
TEST(LiveSharedNode, RunsTheStageAgainWhereAnotherSenderTookItsNonceOnANodeWithoutOldState) {
  const LiveChain l1;
  const Workdir workdir;
  KillWhereAnotherSenderTakesANonce(l1, workdir, 2);
  const TempDir dumped;
  l1.DumpStateTo(dumped / "state.json");
  const LiveChain restored(Anvil::kChainID, {"--load-state", dumped / "state.json"});
  ASSERT_EQ(restored.Mined(), kTessaranTxs);

  // The same directory, rerun on the node that keeps the state of old blocks, for what it makes.
  const Workdir twin;
  l1.Init(twin, "901");
  Must(deployer::WriteState(twin.Name(), workdir.State()));
  FaultyProxy archive(l1.HTTP(), {.Times = 0});
  const LogCapture archive_log;
  ASSERT_OK(ApplyThrough(archive, l1, twin, archive_log));

  FaultyProxy full(restored.HTTP(), {.Times = 0});
  const LogCapture log;
  EXPECT_OK(ApplyThrough(full, restored, workdir, log));
  EXPECT_EQ(restored.Mined(), l1.Mined());
  EXPECT_EQ(restored.Pending(), 0);
  EXPECT_EQ(restored.ChainsDeployed(), 1);
  ASSERT_EQ(workdir.State().Chains.size(), 1);
  EXPECT_EQ(static_cast<const deployer::ChainDeployment&>(workdir.State().Chains[0]),
            static_cast<const deployer::ChainDeployment&>(twin.State().Chains.at(0)));
  restored.ExpectTrue(workdir.State());
}

// The same with a bundle whose first stage makes its implementations before the admin and the
// proxies, and the admin's nonce taken: what succeeded after it made proxies and called an address
// that holds no code, and changed neither implementation. The rerun keeps them at their addresses,
// and makes only the rest of the stage after the account's count. A node that doesn't replay what
// succeeded can't tell that: the whole stage is made again, as before.
TEST(LiveSharedNode, KeepsWhatTheStageMadeBeforeATakenNonceWhereNothingAfterChangedIt) {
  const std::string bundle = Workdir::LocatorOf(ForgeDir("logic_first") / "forge-artifacts");
  const struct {
    std::string_view Name;
    Fault Node;
    uint64_t Mined;
    std::string_view Says;
  } cases[] = {
      {"on a node that replays",
       {.Times = 0},
       kOneChainTxs + kTessaranTxs - 2,
       "changed nothing that the stage made or changed before it, as the node's replay of it "
       "tells: what the stage made before is kept"},
      {"on a node that doesn't", kNoReplay, kOneChainTxs + kTessaranTxs,
       "the node doesn't replay what succeeded of the stage after the first that failed"},
  };
  for (const auto& [name, fault, mined, says] : cases) {
    SCOPED_TRACE(name);
    const LiveChain l1;
    const Workdir workdir;
    KillWhereAnotherSenderTakesANonce(l1, workdir, 2, bundle);
    const Address config = crypto::CreateAddress(l1.Deployer(), 0);
    const Address versions = crypto::CreateAddress(l1.Deployer(), 1);

    FaultyProxy node(l1.HTTP(), fault);
    const LogCapture log;
    EXPECT_OK(ApplyThrough(node, l1, workdir, log));
    EXPECT_THAT(log.Text(), HasSubstr(says));
    EXPECT_EQ(l1.Mined(), mined);
    EXPECT_EQ(l1.Reverted(), 0);
    EXPECT_EQ(l1.Pending(), 0);
    const deployer::State state = workdir.State();
    ASSERT_TRUE(state.TessaranDeployment);
    const bool kept = mined < kOneChainTxs + kTessaranTxs;
    EXPECT_EQ(state.TessaranDeployment->TessaranConfigImplAddress == config, kept);
    EXPECT_EQ(state.TessaranDeployment->ProtocolVersionsImplAddress == versions, kept);
    l1.ExpectTrue(state);
  }
}

// The same bundle, rerun through a node that never answers the replay of what succeeded after the
// taken nonce, however often it is asked: that tells nothing of what they changed, and the rerun
// stops before it sends anything. Rerun once the node answers, it keeps what the stage made before
// the nonce, as a rerun that was never stopped does.
TEST(LiveSharedNode, SendsNothingWhereTheNodeNeverAnswersTheReplayOfWhatSucceededAfterATakenNonce) {
  const std::string bundle = Workdir::LocatorOf(ForgeDir("logic_first") / "forge-artifacts");
  const struct {
    std::string_view Name;
    Mishap Silent;
  } cases[] = {{"busy", Mishap::kHTTPError}, {"hanging up", Mishap::kHangUp}};
  for (const auto& [name, silent] : cases) {
    SCOPED_TRACE(name);
    const LiveChain l1;
    const Workdir workdir;
    KillWhereAnotherSenderTakesANonce(l1, workdir, 2, bundle);

    FaultyProxy unanswered(
        l1.HTTP(),
        {.Mishap = silent, .Method = "debug_traceTransaction", .Times = Fault::kForGood});
    const LogCapture unanswered_log;
    EXPECT_THAT(ApplyThrough(unanswered, l1, workdir, unanswered_log),
                FailsWith(HasSubstr("the node gave no answer to the replay of what succeeded of "
                                    "stage deploy-tessaran after the first that failed")));
    EXPECT_TRUE(unanswered.HasStruck());
    EXPECT_EQ(l1.Mined(), kTessaranTxs);
    EXPECT_EQ(l1.Pending(), 0);

    FaultyProxy sound(l1.HTTP(), {.Times = 0});
    const LogCapture log;
    EXPECT_OK(ApplyThrough(sound, l1, workdir, log));
    EXPECT_EQ(l1.Mined(), kOneChainTxs + kTessaranTxs - 2);
    EXPECT_EQ(l1.Reverted(), 0);
    EXPECT_EQ(workdir.State().TessaranDeployment->TessaranConfigImplAddress,
              crypto::CreateAddress(l1.Deployer(), 0));
    l1.ExpectTrue(workdir.State());
  }
}

// The same with the example bundle, on a node that answers a replay of the stage's transactions
// after the taken nonce with that of another transaction, a transfer that calls nothing: that is
// no replay of theirs, and the rerun can't tell from it what they changed. It makes the whole stage
// again, as on a node that doesn't replay, and finishes.
TEST(LiveSharedNode, TakesNoReplayOfAnotherTransactionForThatOfTheStagesOwn) {
  const LiveChain l1;
  const Workdir workdir;
  KillWhereAnotherSenderTakesANonce(l1, workdir, 1);
  std::vector<std::string> later;
  for (const deployer::RecordedTransaction& tx : workdir.State().Transactions) {
    if (tx.Nonce > 1) {
      later.push_back(tx.Hash.Hex());
    }
  }
  const std::string transfer =
      fmt::format(R"("result":{{"type":"CALL","from":"{}","to":"{}","value":"0x1","gas":"0x5208",)"
                  R"("gasUsed":"0x5208","input":"0x","output":"0x"}})",
                  ToLower(l1.Deployer().Hex()), ToLower(BigToAddress(0xabcd).Hex()));
  FaultyProxy node(l1.HTTP(), {.Mishap = Mishap::kAnswers,
                               .Method = "debug_traceTransaction",
                               .Times = Fault::kForGood,
                               .When =
                                   [&](const std::string& request) {
                                     return std::ranges::any_of(later, [&](const auto& hash) {
                                       return request.find(hash) != std::string::npos;
                                     });
                                   },
                               .Answer = transfer});
  const LogCapture log;
  EXPECT_OK(ApplyThrough(node, l1, workdir, log));
  EXPECT_TRUE(node.HasStruck());
  EXPECT_EQ(l1.Mined(), kTessaranTxs + kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

/// Runs `apply` on a node that simulates no plan, so that it sends one transaction at a time, and
/// kills it once the node holds three of the first stage's.
void KillOnceThreeAreSentOneAtATime(const LiveChain& l1, const Workdir& workdir) {
  l1.Init(workdir, "901");
  {
    const FaultyProxy plain(l1.HTTP(), kNoSimulation);
    WatchedApply apply(workdir, l1.Access("http://" + plain.Host()));
    for (int held = 0; held < 3; ++held) {
      ASSERT_TRUE(apply.AwaitHeld());
    }
    apply.Signal(SIGKILL);
    EXPECT_EQ(apply.Wait().ExitStatus, 128 + SIGKILL);
  }
  // The node answers a send before it mines it, and the proxy, gone now, passed on all that it
  // took: a block mined here holds what is left, so that what the account mined is settled before
  // it is counted.
  l1.Call("anvil_mine", "0x1");
}

// A run on a node that simulates no plan, which sends a stage one transaction at a time, is killed
// part-way through the first stage. While it is down, another sender on the key sends a few
// transactions, or more than a rerun reads past the record: a plain rerun goes on after the
// account's count from where the stage's own end, and finishes with nothing reverted. A node that
// keeps no index of a few of them gives them in the blocks that hold them. Where it gives neither,
// they could be what a later run of the directory made: the rerun sends nothing, and one through a
// node that keeps them finishes.
TEST(LiveSharedNode, FinishesAKilledStageAfterTransactionsOfAnotherSenderOnTheKey) {
  const struct {
    int Others;
    bool
        Unindexed;  ///< Whether the rerun's node keeps no index of the other sender's transactions,
    bool Blockless;  ///< and gives none of the blocks that hold them.
  } cases[] = {{2, false, false}, {70, false, false}, {2, true, false}, {2, true, true}};
  for (const auto& [others, unindexed, blockless] : cases) {
    SCOPED_TRACE(testing::Message() << others << (unindexed ? " unindexed" : "")
                                    << (blockless ? " without their blocks" : ""));
    const LiveChain l1;
    const Workdir workdir;
    KillOnceThreeAreSentOneAtATime(l1, workdir);
    ASSERT_FALSE(workdir.State().TessaranDeployment);
    ASSERT_LT(workdir.State().Transactions.size(), kTessaranTxs);
    const uint64_t ours = l1.Mined();
    std::set<std::string> theirs;
    std::set<std::string> blocks;
    for (int sent = 0; sent < others; ++sent) {
      const json::Value receipt =
          l1.Call("eth_sendTransactionSync",
                  eth::CallMsg{.From = l1.Deployer(), .To = BigToAddress(0xabcd)});
      theirs.emplace(receipt["transactionHash"].Text());
      blocks.emplace(receipt["blockHash"].Text());
    }
    ASSERT_EQ(l1.Mined(), ours + others);
    const auto names = [](const std::set<std::string>& hashes, const std::string& request) {
      return std::ranges::any_of(
          hashes, [&](const std::string& hash) { return request.find(hash) != std::string::npos; });
    };
    // Where unindexed, a look-up of the other sender's transactions finds nothing; where blockless,
    // neither does one of their blocks.
    const FaultyProxy unindexing(l1.HTTP(), {.Mishap = Mishap::kNoTransactionIndex,
                                             .Method = std::string(kEveryMethod),
                                             .Times = Fault::kForGood,
                                             .When = [&](const std::string& request) {
                                               return unindexed && names(theirs, request);
                                             }});
    const FaultyProxy node(
        "http://" + unindexing.Host(),
        {.Mishap = Mishap::kAnswers,
         .Method = std::string(kEveryMethod),
         .Times = Fault::kForGood,
         .When = [&](const std::string& request) { return blockless && names(blocks, request); },
         .Answer = R"("result":null)"});

    const Outcome rerun = workdir.Run({"apply"}, l1.Access("http://" + node.Host()));
    if (blockless) {
      EXPECT_NE(rerun.ExitStatus, 0);
      EXPECT_THAT(rerun.Err, HasSubstr("the node gives no transaction or receipt of some of them"));
      EXPECT_THAT(rerun.Err, HasSubstr("run apply through a node that keeps the account's"));
      EXPECT_EQ(l1.Mined(), ours + others) << "nothing was sent";
      EXPECT_EQ(workdir.Run({"apply"}, l1.Access()).ExitStatus, 0);
    } else {
      EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
    }
    EXPECT_EQ(l1.Reverted(), 0);
    EXPECT_EQ(l1.Mined(), kOneChainTxs + others);
    l1.ExpectTrue(workdir.State());
  }
}

// While the run is down, the key's holder cancels one of its transactions in the pool, as a wallet
// does, with a transfer of nothing to the account at its nonce. The rerun finishes the stage, and
// nothing of ours reverts. The stage is made again whole: its last transaction, mined after the
// cancelled one, hands over the admin that it made first.
TEST(LiveSharedNode, FinishesTheStageOfAKilledRunOfWhichAWalletCancelledATransaction) {
  for (const uint64_t cancelled : {1, 5}) {
    SCOPED_TRACE(cancelled);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    KillWhereTheKeyTakesANonce(l1, workdir, cancelled, /*cancel=*/true);
    const uint64_t reverted = l1.Reverted();

    const Outcome rerun = workdir.Run({"apply"}, l1.Access());
    EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
    EXPECT_THAT(rerun.Out,
                HasSubstr("changed a contract that the stage made or changed before it"));
    EXPECT_EQ(l1.Mined(), kTessaranTxs + kOneChainTxs);
    EXPECT_EQ(l1.Reverted(), reverted);
    l1.ExpectTrue(workdir.State());
  }
}

// After another sender took a nonce of the killed run's stage, or a wallet cancelled one, a rerun
// fails before it sends anything, as where the account can't pay for what is left. Funded, the
// next rerun finishes the stage as the first would have, and nothing of ours reverts.
TEST(LiveSharedNode, FinishesTheStageAfterARerunThatSentNothingOnceANonceOfItWasTaken) {
  const struct {
    std::string_view Name;
    uint64_t Nonce;
    bool Cancel;  ///< A transfer of nothing to the account, else one of a wei to another.
  } cases[] = {{"another sender", 1, false},
               {"another sender", 3, false},
               {"another sender", 6, false},
               {"a wallet", 5, true}};
  for (const auto& [name, nonce, cancel] : cases) {
    SCOPED_TRACE(testing::Message() << name << " at " << nonce);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    KillWhereTheKeyTakesANonce(l1, workdir, nonce, cancel);
    const uint64_t reverted = l1.Reverted();

    const std::string balance(l1.Call("eth_getBalance", l1.Deployer(), "latest").Text());
    l1.Call("anvil_setBalance", l1.Deployer(), "0x2386f26fc10000");
    FaultyProxy node(l1.HTTP(), {.Times = 0});
    const LogCapture poor;
    EXPECT_THAT(ApplyThrough(node, l1, workdir, poor),
                FailsWith(ContainsRegex("holds 0.01 ETH, but .* needs [0-9.]+ ETH")));
    EXPECT_EQ(l1.Mined(), kTessaranTxs);

    l1.Call("anvil_setBalance", l1.Deployer(), balance);
    const LogCapture log;
    EXPECT_OK(ApplyThrough(node, l1, workdir, log));
    EXPECT_EQ(l1.Mined(), kTessaranTxs + kOneChainTxs);
    EXPECT_EQ(l1.Reverted(), reverted);
    EXPECT_EQ(l1.Pending(), 0);
    l1.ExpectTrue(workdir.State());
  }
}

/// A directory of which another sender took `nonce` while a run was down, finished by a rerun, and
/// what each run left.
struct TakenNonceRerun {
  explicit TakenNonceRerun(uint64_t nonce) {
    l1.Init(workdir, "901");
    init = workdir.State();
    KillWhereTheKeyTakesANonce(l1, workdir, nonce, /*cancel=*/false, nonce < kTessaranTxs ? 0 : 1);
    killed = workdir.State();
    const LogCapture log;
    EXPECT_OK(ApplyThrough(node, l1, workdir, log));
    finished = workdir.State();
    documents = Documents(workdir);
    mined = l1.Mined();
  }

  /// Puts `copy` back and reruns: the rerun takes up what L1 shows, pays nothing again, and ends
  /// with the finished run's documents. L1 is then as before.
  void ExpectNothingPaidAgainAfter(const deployer::State& copy) const {
    const std::string snapshot(l1.Call("evm_snapshot").Text());
    Must(deployer::WriteState(workdir.Name(), copy));
    const LogCapture again;
    const Status rerun = ApplyThrough(node, l1, workdir, again);
    EXPECT_OK(rerun);
    EXPECT_EQ(l1.Mined(), mined);
    if (rerun) {
      EXPECT_TRUE(Documents(workdir) == documents) << "the documents differ";
    }
    l1.Call("evm_revert", snapshot);
  }

  const LiveChain l1;
  const Workdir workdir;
  mutable FaultyProxy node{l1.HTTP(), {.Times = 0}};
  deployer::State init;
  deployer::State killed;
  deployer::State finished;
  std::string documents;
  uint64_t mined = 0;
};

// A copy of state.json from before the rerun that finished a stage of which another sender took a
// nonce, put back once that rerun finished: the one that `init` wrote, the one that the killed run
// left, or that one as the rerun marked it before it signed anything: with the version that lost
// the nonce dropped, and with what the stage went on without passed over too. The next rerun takes
// up what L1 shows, pays nothing again, and ends with the finished run's documents.
TEST(LiveSharedNode, PaysNothingAgainAfterACopyOfTheStateFromBeforeTheRerunOfATakenNonce) {
  for (const uint64_t nonce : {3, 12}) {
    const TakenNonceRerun run(nonce);
    deployer::State dropped = run.killed;
    for (deployer::RecordedTransaction& tx : dropped.Transactions) {
      tx.Dropped = tx.Nonce == nonce;
    }
    deployer::State marked = run.killed;
    marked.Transactions = WithTheFirst(run.finished, run.killed.Transactions.size()).Transactions;
    for (const auto& [name, copy] : {std::pair{"init wrote", &run.init},
                                     {"the killed run left", &run.killed},
                                     {"the rerun marked dropped", &dropped},
                                     {"the rerun marked passed over", &marked}}) {
      SCOPED_TRACE(testing::Message() << "the copy that " << name << ", nonce " << nonce);
      run.ExpectNothingPaidAgainAfter(*copy);
    }
  }
}

/// Runs `apply` on `workdir` against a node that mines only when told, kills it once the node holds
/// `held` of what it sends, and, where `next_signed`, once the run also signed the next, which the
/// node never gets, and has the node mine what it holds, or, where `dropped`, lose it first, as a
/// node that restarts without its pool.
void KillOnceTheNodeHolds(const LiveChain& l1, const Workdir& workdir, size_t held,
                          bool next_signed, bool dropped = false) {
  l1.Call("evm_setAutomine", false);
  {
    WatchedApply apply(workdir, l1.Access());
    for (size_t sent = 0; sent < held; ++sent) {
      ASSERT_TRUE(apply.AwaitHeld());
    }
    if (next_signed) {
      ASSERT_TRUE(apply.AwaitWithheld());
    }
    apply.Signal(SIGKILL);
    EXPECT_EQ(apply.Wait().ExitStatus, 128 + SIGKILL);
  }
  if (dropped) {
    l1.Call("anvil_dropAllTransactions");
  }
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
}

// The rerun that makes a stage anew after the account's count, once another sender took one of
// its nonces, is killed itself once the node holds the first of what it sends, or the first three,
// and the node mines that; or once it has also signed the next, which the node never got. A plain
// rerun takes up what that rerun made and publishes again what it signed: it ends with the
// transactions of a rerun that wasn't killed, and nothing of ours reverts.
TEST(LiveSharedNode, TakesUpWhatAKilledRerunMadeAfterTheCountFromATakenNonce) {
  for (const uint64_t nonce : {3, 12}) {
    const size_t mined = nonce < kTessaranTxs ? 0 : 1;
    uint64_t undisturbed = 0;
    {
      const LiveChain l1;
      const Workdir workdir;
      l1.Init(workdir, "901");
      KillWhereTheKeyTakesANonce(l1, workdir, nonce, /*cancel=*/false, mined);
      const Outcome rerun = workdir.Run({"apply"}, l1.Access());
      ASSERT_EQ(rerun.ExitStatus, 0) << rerun.Err;
      undisturbed = l1.Mined();
    }
    for (const auto& [held, next_signed] : {std::pair{1, false}, {3, false}, {1, true}}) {
      SCOPED_TRACE(testing::Message() << "nonce " << nonce << ", killed once the node held " << held
                                      << (next_signed ? " and the next was signed" : ""));
      const LiveChain l1;
      const Workdir workdir;
      l1.Init(workdir, "901");
      KillWhereTheKeyTakesANonce(l1, workdir, nonce, /*cancel=*/false, mined);
      const uint64_t reverted = l1.Reverted();
      KillOnceTheNodeHolds(l1, workdir, held, next_signed);

      const Outcome rerun = workdir.Run({"apply"}, l1.Access());
      EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
      EXPECT_EQ(l1.Mined(), undisturbed);
      EXPECT_EQ(l1.Reverted(), reverted);
      l1.ExpectTrue(workdir.State());
    }
  }
}

// The same, but the node loses what the killed rerun handed it, as one that restarts without its
// pool: what that rerun made anew after the count reached no block. A plain rerun publishes it
// again, or makes it again at those nonces: it ends with the transactions of a rerun that wasn't
// killed, and nothing of ours reverts.
TEST(LiveSharedNode, FinishesAfterAKilledRerunFromATakenNonceWhoseSendsTheNodeLost) {
  for (const auto& [nonce, cancel] : {std::pair{uint64_t{3}, false}, {uint64_t{12}, true}}) {
    const size_t mined = nonce < kTessaranTxs ? 0 : 1;
    uint64_t undisturbed = 0;
    {
      const LiveChain l1;
      const Workdir workdir;
      l1.Init(workdir, "901");
      KillWhereTheKeyTakesANonce(l1, workdir, nonce, cancel, mined);
      const Outcome rerun = workdir.Run({"apply"}, l1.Access());
      ASSERT_EQ(rerun.ExitStatus, 0) << rerun.Err;
      undisturbed = l1.Mined();
    }
    for (const auto& [held, next_signed] : {std::pair{1, false}, {2, true}}) {
      SCOPED_TRACE(testing::Message() << "nonce " << nonce << (cancel ? " cancelled" : " taken")
                                      << ", killed once the node held " << held
                                      << (next_signed ? " and the next was signed" : ""));
      const LiveChain l1;
      const Workdir workdir;
      l1.Init(workdir, "901");
      KillWhereTheKeyTakesANonce(l1, workdir, nonce, cancel, mined);
      const uint64_t reverted = l1.Reverted();
      KillOnceTheNodeHolds(l1, workdir, held, next_signed, /*dropped=*/true);

      const Outcome rerun = workdir.Run({"apply"}, l1.Access());
      EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
      EXPECT_THAT(rerun.Err, Not(HasSubstr("The intent or the bundle changed since")));
      EXPECT_EQ(l1.Mined(), undisturbed);
      EXPECT_EQ(l1.Reverted(), reverted);
      l1.ExpectTrue(workdir.State());
    }
  }
}

// A copy of state.json that the rerun of a taken nonce wrote while it made the stage anew after
// the account's count, put back once that rerun finished: the next rerun takes up what L1 shows,
// pays nothing again, and ends with the finished run's documents.
TEST(LiveSharedNode, PaysNothingAgainAfterACopyOfTheStateFromWithinTheRerunOfATakenNonce) {
  for (const uint64_t nonce : {3, 12}) {
    const TakenNonceRerun run(nonce);
    // The copies that the rerun wrote before the stage that it made anew finished.
    const std::vector<deployer::RecordedTransaction>& made = run.finished.Transactions;
    const std::string stage = made.at(run.killed.Transactions.size()).Stage;
    for (size_t count = run.killed.Transactions.size() + 1;
         count <= made.size() && made[count - 1].Stage == stage; ++count) {
      SCOPED_TRACE(testing::Message()
                   << "nonce " << nonce << ", the copy with " << count << " transactions");
      deployer::State copy = run.killed;
      copy.Transactions = WithTheFirst(run.finished, count).Transactions;
      run.ExpectNothingPaidAgainAfter(copy);
    }
  }
}

/// Speeds up the transaction that the record holds at `nonce`, as a wallet does one that waits in
/// the pool: the same target, value and input, signed again with the key at higher fees and a
/// little more gas, its input followed by `appended`. Gives its hash.
Hash SpeedUp(const LiveChain& l1, const Workdir& workdir, uint64_t nonce, ByteView appended = {}) {
  const deployer::State state = workdir.State();
  const auto recorded =
      std::ranges::find(state.Transactions, nonce, &deployer::RecordedTransaction::Nonce);
  EXPECT_NE(recorded, state.Transactions.end());
  const chain::Transaction first = Must(deployer::DecodeRecorded(*recorded));
  Bytes data(first.Data().begin(), first.Data().end());
  data.insert(data.end(), appended.begin(), appended.end());
  return Must(SendAsTheDeployer(l1, {.Nonce = nonce,
                                     .GasTipCap = BigInt(200'000'000'000),
                                     .GasFeeCap = BigInt(300'000'000'000),
                                     .Gas = first.Gas() + 1'000,
                                     .To = first.To(),
                                     .Value = first.Value(),
                                     .Data = data})
                  .Hash());
}

// While the run is down, the key's holder speeds up one of its transactions in the pool, as a
// wallet does: the same transaction at higher fees. L1 then holds at that nonce what the stage
// made there, mined and succeeded, with the same target, value and input: the rerun takes it up,
// as it takes up the stage's own, and makes nothing of the stage again. An undisturbed run mines
// as many.
TEST(LiveSharedNode, MakesNothingAgainOfAStageOfWhichAWalletSpedUpATransaction) {
  for (const uint64_t sped : {uint64_t{1}, kTessaranTxs - 1}) {
    SCOPED_TRACE(sped);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    KillWhileInThePool(l1, workdir, 0);
    const Hash speedup = SpeedUp(l1, workdir, sped);
    ASSERT_EQ(l1.Pending(), kTessaranTxs);
    l1.Call("anvil_mine", "0x1");
    l1.Call("evm_setAutomine", true);
    ASSERT_EQ(l1.Mined(), kTessaranTxs);
    const uint64_t reverted = l1.Reverted();

    const LogCapture log;
    FaultyProxy sound(l1.HTTP(), {.Times = 0});
    EXPECT_OK(ApplyThrough(sound, l1, workdir, log));
    EXPECT_EQ(l1.Mined(), kOneChainTxs);
    EXPECT_EQ(l1.Reverted(), reverted);
    EXPECT_EQ(l1.Pending(), 0);
    // Not told as another sender's: the log shows where the stage was held to have failed.
    EXPECT_EQ(log.Text().find("as another sender's of the same key"), std::string::npos);
    const deployer::State state = workdir.State();
    l1.ExpectTrue(state);
    // The record holds it as a version of the nonce, for later runs to read as the stage's own.
    EXPECT_TRUE(std::ranges::any_of(state.Transactions, [&](const auto& tx) {
      return tx.Nonce == sped && tx.Hash == speedup && tx.Stage == "deploy-tessaran";
    }));
    // The stage's contracts are those that its nonces made, as in an undisturbed run.
    ASSERT_TRUE(state.TessaranDeployment);
    std::set<Address> made;
    for (uint64_t nonce = 0; nonce < kTessaranTxs; ++nonce) {
      made.insert(crypto::CreateAddress(l1.Deployer(), nonce));
    }
    ForEachField<deployer::TessaranDeployment>([&](const auto& field) {
      EXPECT_TRUE(made.contains(field.Of(*state.TessaranDeployment))) << field.Name;
    });
  }
}

// The same with the first proxy's call of the stage sped up, and the pool's later transactions of
// the stage lost: the call that L1 holds at the nonce initialized the proxy. So it does where
// another sender took the nonce with the call and a byte more of input, which the proxy ignores:
// that is no version of ours, and the stage failed there, but what it wrote stands, as the node's
// replay tells, or, on a node that doesn't replay, the call's own target. Whatever the rerun keeps
// of the stage, it must not make that call again on the proxy that it keeps, which would revert on
// L1 as an initialized proxy refuses it: a plain rerun finishes, and nothing reverts.
TEST(LiveSharedNode, FinishesAStageOfWhichAWalletSpedUpACallAndThePoolLostTheRest) {
  const struct {
    std::string_view Name;
    Bytes Appended;
    Fault Node;
  } cases[] = {{"sped up", {}, {.Times = 0}},
               {"taken by another sender's call", {0x00}, {.Times = 0}},
               {"the same on a node that doesn't replay", {0x00}, kNoReplay}};
  for (const auto& taken : cases) {
    SCOPED_TRACE(taken.Name);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    KillWhileInThePool(l1, workdir, 0);
    constexpr uint64_t kSped = 3;
    SpeedUp(l1, workdir, kSped, taken.Appended);
    for (const deployer::RecordedTransaction& tx : workdir.State().Transactions) {
      if (tx.Nonce > kSped) {
        l1.Call("anvil_dropTransaction", tx.Hash);
      }
    }
    ASSERT_EQ(l1.Pending(), kSped + 1);
    l1.Call("anvil_mine", "0x1");
    l1.Call("evm_setAutomine", true);
    ASSERT_EQ(l1.Mined(), kSped + 1);
    ASSERT_EQ(l1.Reverted(), 0);

    const FaultyProxy node(l1.HTTP(), taken.Node);
    const Outcome rerun = workdir.Run({"apply"}, l1.Access("http://" + node.Host()));
    EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
    EXPECT_EQ(l1.Reverted(), 0);
    EXPECT_EQ(l1.Pending(), 0);
    if (rerun.ExitStatus == 0) {
      l1.ExpectTrue(workdir.State());
    }
  }
}

/// Where another sender's transaction waits in the pool at a nonce of a killed run's stage.
struct QueuedElsewhere {
  std::string_view Name;
  uint64_t Nonce;       ///< Within the stage that the run was killed in.
  bool Mining;          ///< Whether the node mines what it can at once.
  bool PoolContent;     ///< Whether the node shows its pool's content.
  std::string_view By;  ///< How the refusal names the transaction there.
};

// While a killed run is down, the node's pool drops what it sent, and another sender on the key
// queues a transaction at one of its nonces. The rerun finds it before it publishes anything again:
// in the pool's content, where the node shows it, or by the account's pending count, which passes
// only a nonce that the pool holds with none below it missing.
TEST(LiveSharedNode, RefusesTheRerunOfAKilledRunAtWhoseNonceAnotherSenderQueued) {
  const QueuedElsewhere cases[] = {
      {"behind nonces that the pool lacks", kTessaranTxs + 7, true, true, "transaction 0x"},
      {"at the first that it lacks", kTessaranTxs, false, true, "transaction 0x"},
      {"on a node that shows no pool content", kTessaranTxs, false, false,
       "a transaction \\(the account's pending count is 9\\)"},
  };
  for (const QueuedElsewhere& queued : cases) {
    SCOPED_TRACE(queued.Name);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    KillWhileInThePool(l1, workdir, 1);
    l1.Call("anvil_dropAllTransactions");
    SendElsewhere(l1, queued.Nonce);
    l1.Call("evm_setAutomine", queued.Mining);
    ASSERT_EQ(l1.Mined(), kTessaranTxs);
    const deployer::State killed = workdir.State();

    FaultyProxy proxy(l1.HTTP(),
                      {.Mishap = Mishap::kAnswers,
                       .Method = "txpool_content",
                       .Times = queued.PoolContent ? 0 : Fault::kForGood,
                       .Answer = R"("error":{"code":-32601,"message":"Method not found"})"});
    const LogCapture log;
    EXPECT_THAT(
        ApplyThrough(proxy, l1, workdir, log),
        FailsWith(ContainsRegex(fmt::format(
            "nonce {} of {} is held by {}[^,]* in the node's pool, which is not in this "
            "directory's record of what it signed, so nothing was sent: another sender of the "
            "same key queued a transaction there, at the nonce that transaction 0x[0-9a-f]{{64}} "
            "of stage deploy-implementations was signed with",
            queued.Nonce, l1.Deployer(), queued.By))));
    EXPECT_EQ(l1.Mined(), kTessaranTxs);
    EXPECT_EQ(l1.Pending() + l1.Queued(), 1);
    EXPECT_EQ(workdir.State(), killed);
  }
}

// A record of an earlier version, edited by hand: one at a nonce that another transaction was
// mined at, and one that the node doesn't know at the next nonce. A record of that version held
// only some versions, and without their bytes.
TEST(LiveSharedNode, ReadsTheRecordOfAnEarlierVersion) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  workdir.Output({"apply"}, l1.Access());
  deployer::State earlier = workdir.State();
  earlier.Transactions.clear();
  earlier.SignedTransactions = {{.Nonce = 5, .Hash = BigToHash(0x11)},
                                {.Nonce = kOneChainTxs, .Hash = BigToHash(0x33)}};
  Must(deployer::WriteState(workdir.Name(), earlier));
  ASSERT_EQ(workdir.State().Transactions.size(), 2);

  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  const deployer::State rerun = workdir.State();
  ASSERT_EQ(rerun.Transactions.size(), 2);
  EXPECT_EQ(rerun.Transactions[1].Hash, BigToHash(0x33));
  EXPECT_THAT(rerun.SignedTransactions, testing::IsEmpty());
}

// A state of an earlier version kept what a killed run signed by nonce and hash alone, of the stage
// that it had not recorded, and a version that the node never knew at a nonce of the stage before,
// which that version kept too. The rerun takes those up from the node as it would its own record,
// and passes the other over.
TEST(LiveSharedNode, TakesUpTheKilledStageOfAStateOfAnEarlierVersion) {
  for (const bool mined_before : {true, false}) {
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    KillWhileInThePool(l1, workdir, 1);
    deployer::State earlier = workdir.State();
    earlier.SignedTransactions.push_back({.Nonce = 3, .Hash = BigToHash(0xabab)});
    earlier = KeptByHashes(std::move(earlier), "deploy-implementations");
    Must(deployer::WriteState(workdir.Name(), earlier));
    if (mined_before) {
      l1.Call("anvil_mine", "0x1");
    }
    l1.Call("evm_setAutomine", true);

    const Outcome rerun = workdir.Run({"apply"}, l1.Access());
    EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
    EXPECT_EQ(l1.Mined(), kOneChainTxs) << mined_before;
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(workdir.State());
  }
}

// A rerun after a kill, while the killed run's transactions wait in the pool with no gap: they are
// mined after the rerun has read the account's count, and before it would send.
TEST(LiveSharedNode, TakesUpTheStageOfAKilledRunThatIsMinedUnderIt) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 0);

  const std::string deployer = l1.Deployer().Hex();
  int reads = 0;
  const auto mine_on_first_read = [&](const std::string& request) {
    if (Contains(ToLower(request), ToLower(deployer)) && ++reads == 1) {
      l1.Call("anvil_mine", "0x1");
      l1.Call("evm_setAutomine", true);
    }
  };
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = "eth_getTransactionCount",
                                .Times = Fault::kForGood,
                                .Hold = mine_on_first_read});
  const Outcome rerun = workdir.Run({"apply"}, l1.Access("http://" + proxy.Host()));
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// A run of an earlier version estimated the manager's deploy while the manager had no code, as a
// reorganisation had taken it out, signed it with the gas of a plain transfer, and was killed while
// it waited in the pool. The rerun replaces it before the node mines it, and nothing reverts.
TEST(LiveSharedNode, ReplacesAPooledDeployThatWasSignedWithTooLittleGas) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  const StarvedDeploy starved = StarveTheRecordedDeploy(l1, workdir, 128'576);
  const deployer::State& earlier = starved.Earlier;
  ASSERT_EQ(l1.Pending(), 1);

  // The node mines once the replacement is published, as the rerun then polls for its receipt,
  // or else after the rerun has looked for the starved one a few times.
  std::atomic<bool> mined = false;
  std::atomic<int> looks = 0;
  const std::string starved_hash = ToLower(starved.Starved.Hex());
  const auto mine_once_replaced = [&](const std::string& request) {
    const bool looked = Contains(ToLower(request), starved_hash) && ++looks >= 6;
    const bool replaced = workdir.State().Transactions.size() > earlier.Transactions.size();
    if ((replaced || looked) && !mined.exchange(true)) {
      l1.Call("anvil_mine", "0x1");
      l1.Call("evm_setAutomine", true);
    }
  };
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = "eth_getTransactionReceipt",
                                .Times = Fault::kForGood,
                                .Hold = mine_once_replaced});
  const Outcome rerun = workdir.Run({"apply"}, l1.Access("http://" + proxy.Host()));
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  const deployer::State finished = workdir.State();
  ASSERT_EQ(finished.Transactions.size(), earlier.Transactions.size() + 1);
  EXPECT_GT(Must(deployer::DecodeRecorded(finished.Transactions.back())).Gas(), 1'000'000);
  l1.ExpectTrue(finished);
}

// A killed run's transactions, dropped from the pool, while the base fee rose above what they
// offer: the rerun publishes each again at the fees that the node now takes, as it would one that
// waits.
TEST(LiveSharedNode, PublishesAgainAtHigherFeesWhatTheBaseFeeOutgrew) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 0);
  l1.Call("anvil_dropAllTransactions");
  l1.Call("anvil_setNextBlockBaseFeePerGas", "0x45d964b800");  // 300 gwei
  l1.Call("evm_mine");
  l1.Call("evm_setAutomine", true);

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// A node whose chain ends before the recorded start block, as one that was rolled back and mines
// only what it is sent: once the patience for a node that lags is out, a start block is chosen
// anew, rather than the run failing for good.
TEST(LiveSharedNode, ChoosesAStartBlockAnewWhereTheChainEndsBeforeIt) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  workdir.Output({"apply"}, l1.Access());
  deployer::State beyond = workdir.State();
  const uint64_t head = Must(l1.Client().BlockNumber(Context()));
  beyond.Chains.at(0).StartBlock->Number = BigInt(head + 5);
  Must(deployer::WriteState(workdir.Name(), beyond));

  FaultyProxy proxy(l1.HTTP(), {.Method = "eth_chainId", .Spared = Fault::kForGood});
  const LogCapture log;
  ASSERT_OK(ApplyThrough(proxy, l1, workdir, log));
  EXPECT_THAT(log.Text(), HasSubstr("the node's chain ends before the recorded start block"));
  const deployer::State rerun = workdir.State();
  EXPECT_LE(rerun.Chains.at(0).StartBlock->Number, BigInt(head));
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
}

struct ReadFault {
  std::string Name;
  test::Fault Fault;
};

void PrintTo(const ReadFault& test, std::ostream* out) { *out << test.Name; }

const ReadFault kReadFaults[] = {
    {"NonceThrottled",
     {.Mishap = Mishap::kRetryLater, .Method = "eth_getTransactionCount", .Times = 3}},
    {"BlocksThrottled",
     {.Mishap = Mishap::kRetryLater, .Method = "eth_getBlockByNumber", .Times = 12, .Every = 4}},
    {"CallsFail", {.Mishap = Mishap::kHTTPError, .Method = "eth_call", .Times = 3}},
    {"TheFirstReplyIsLost", {.Mishap = Mishap::kHangUp, .Method = "eth_chainId"}},
    {"CodeThrottledWithoutAWord",
     {.Mishap = Mishap::kThrottled, .Method = "eth_getCode", .Spared = 1, .Times = 6, .Every = 2}},
    // A reply that ends before its JSON does.
    {"ChainIDCutOff", {.Mishap = Mishap::kCutOff, .Method = "eth_chainId"}},
    {"BlockCutOff", {.Mishap = Mishap::kCutOff, .Method = "eth_getBlockByNumber"}},
    {"NonceCutOff", {.Mishap = Mishap::kCutOff, .Method = "eth_getTransactionCount"}},
    {"CodeCutOff", {.Mishap = Mishap::kCutOff, .Method = "eth_getCode"}},
    {"EstimateCutOff", {.Mishap = Mishap::kCutOff, .Method = "eth_estimateGas"}},
    {"CallCutOff", {.Mishap = Mishap::kCutOff, .Method = "eth_call"}},
};

using BusyNode = testing::TestWithParam<ReadFault>;

TEST_P(BusyNode, WaitsOutReadsThatItTurnsAway) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  FaultyProxy proxy(l1.HTTP(), GetParam().Fault);

  const Outcome run = workdir.Run({"apply"}, l1.Access("http://" + proxy.Host()));
  EXPECT_EQ(run.ExitStatus, 0) << run.Err;
  EXPECT_TRUE(proxy.HasStruck());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

INSTANTIATE_TEST_SUITE_P(When, BusyNode, testing::ValuesIn(kReadFaults),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace cv::test
