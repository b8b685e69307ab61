#include <random>

#include "base/integers.h"
#include "deployer/apply.h"
#include "deployer/l1_reader.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

// Runs of the live strategy whose node misleads about the code that L1 holds.
namespace cv::test {
namespace {

using namespace std::chrono_literals;
using testing::Not;

// Each answer for code is the one that the node gave to the request before: the CREATE2 targets
// of the second stage seem to hold the code of the first stage's last contract, and its contracts
// the code of the one before.
TEST(LiveCodeReads, DeploysThroughAReplicaOneAnswerBehind) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  FaultyProxy proxy(
      l1.HTTP(),
      {.Mishap = Mishap::kLagging, .Method = "eth_getCode", .Times = Fault::kForGood, .Lag = 1});

  const LogCapture log;
  EXPECT_OK(ApplyThrough(proxy, l1, workdir, log));
  EXPECT_TRUE(proxy.HasStruck());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  const deployer::State state = workdir.State();
  EXPECT_EQ(state.Chains.size(), 1);
  l1.ExpectTrue(state);
}

/// A replica behind the node's balancer that answers reads of code with none, as one that hasn't
/// seen the block yet: those that `Fault::When` or `Fault::Every` pick.
Fault DeniesCode(uint64_t every, std::function<bool(const std::string&)> when = {}) {
  return {.Mishap = Mishap::kAnswers,
          .Method = "eth_getCode",
          .Times = Fault::kForGood,
          .Every = every,
          .When = std::move(when),
          .Answer = R"("result":"0x")"};
}

// A replica that answers a read of code with none, one read in three or at random three times in
// ten, while the other answers show it: the runs finish, a rerun of the finished directory sends
// nothing, and nothing says that code is missing or that L1 reorganised.
TEST(LiveCodeReads, FinishesThroughAReplicaThatDeniesCodeNowAndThen) {
  struct Case {
    std::string Name;
    std::function<Fault()> Denying;
  };
  const auto at_random = [](uint32_t seed) {
    return [seed] {
      // Only the proxy's thread draws from it.
      auto random = std::make_shared<std::mt19937>(seed);
      return DeniesCode(1, [random](const std::string&) {
        return std::uniform_real_distribution<>(0, 1)(*random) < 0.3;
      });
    };
  };
  const Case cases[] = {
      {"one read in three", [] { return DeniesCode(3); }},
      {"three in ten at random, seed 1", at_random(1)},
      {"three in ten at random, seed 2", at_random(2)},
      {"three in ten at random, seed 3", at_random(3)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    for (const std::string_view run : {"first run", "rerun"}) {
      SCOPED_TRACE(run);
      FaultyProxy proxy(l1.HTTP(), test.Denying());
      const LogCapture log;
      const Status outcome = ApplyThrough(proxy, l1, workdir, log);
      testing::Test::RecordProperty(
          fmt::format("{}, {}", test.Name, run),
          fmt::format("{} mined, {} reverted: {}", l1.Mined(), l1.Reverted(),
                      outcome ? std::string("finished") : outcome.error().String()));
      EXPECT_OK(outcome);
      EXPECT_TRUE(proxy.HasStruck());
      EXPECT_EQ(l1.Mined(), kOneChainTxs);
      EXPECT_EQ(l1.Reverted(), 0);
      for (const std::string_view false_word :
           {"no code", "not deployed", "reorganis", "left the chain", "disagree"}) {
        EXPECT_THAT(log.Text(), Not(HasSubstr(false_word)));
      }
      l1.ExpectTrue(workdir.State());
    }
  }
}

// Once the first stage's transactions are mined, the node denies that the first contract that it
// reads holds code, once, or in every try of the schedule but the last. The stage has paid for
// it, and only L1 contradicting its receipts again and again may fail the stage.
TEST(LiveCodeReads, TakesNoFewEmptyAnswersAfterPayingForAVerdict) {
  constexpr uint64_t kEveryTryButTheLast =
      uint64_t{deployer::kLackingTriesAfterPaying - 1} * deployer::kEmptyReadsEachTry;
  for (const uint64_t empty : {uint64_t{1}, kEveryTryButTheLast}) {
    SCOPED_TRACE(fmt::format("{} empty answers", empty));
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    std::string denied;  // Only the proxy's thread touches it while the run lasts.
    const auto after_paying = [&](const std::string& request) {
      if (l1.Mined() < kTessaranTxs) {
        return false;
      }
      const std::string address(JSON(request)["params"].At(0).Text());
      if (denied.empty()) {
        denied = address;
      }
      return address == denied;
    };
    FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kAnswers,
                                  .Method = "eth_getCode",
                                  .Times = empty,
                                  .When = after_paying,
                                  .Answer = R"("result":"0x")"});

    const LogCapture log;
    EXPECT_OK(ApplyThrough(proxy, l1, workdir, log));
    EXPECT_GT(proxy.Seen(), empty) << "a later answer shows the code";
    EXPECT_EQ(l1.Mined(), kOneChainTxs);
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(workdir.State());
  }
}

// Once the node has shown code, it shows that code wherever there is none: at every CREATE2 target
// of the second stage, none of which is there yet. The plan looks for them first.
TEST(LiveCodeReads, SkipsNoCreationOnANodeThatShowsCodeWhereNoneCanBe) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  FaultyProxy proxy(
      l1.HTTP(), {.Mishap = Mishap::kRepeating, .Method = "eth_getCode", .Times = Fault::kForGood});

  const LogCapture log;
  EXPECT_THAT(
      ApplyThrough(proxy, l1, workdir, log),
      FailsWith(testing::ContainsRegex(
          "^error in pipeline stage apply: the deployment would fail, so nothing was sent: "
          "stage deploy-implementations can't send what it broadcasts: can't tell whether "
          "the CREATE2 contract at 0x[0-9a-fA-F]{40} is on L1 already, so nothing was "
          "sent: the L1 node gives no verdict on the code at 0x[0-9a-fA-F]{40} in block [0-9]+ "
          "\\(0x[0-9a-f]{64}\\) after 6 tries: it shows code at 0x[0-9a-fA-F]{40}, where "
          "none can be \\(its answers: 6 with code and 0 without at 0x[0-9a-fA-F]{40}; 12 "
          "with code and 0 without at 0x[0-9a-fA-F]{40}\\)$")));
  EXPECT_EQ(l1.Mined(), 0);
  EXPECT_EQ(l1.Pending(), 0);
  EXPECT_FALSE(workdir.State().TessaranDeployment);

  // A sound node has the run end as an undisturbed one would.
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// The manager loses its code once the first of two chains is deployed, as in a reorganisation
// that took it out: a call of it "succeeds", and the node's estimate is of a plain transfer.
TEST(LiveCodeReads, SignsNoChainDeploymentForAManagerWithoutCode) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901,902");

  const LogCapture log;
  std::string manager_code;
  const auto take_the_manager = [&](const std::string&) {
    if (manager_code.empty() && Contains(log.Text(), "cvchain deployed")) {
      const Address manager = workdir.State().ImplementationsDeployment->CvcmProxyAddress;
      manager_code = l1.Call("eth_getCode", manager, "latest").Text();
      l1.Call("anvil_setCode", manager, "0x");
    }
  };
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = std::string(kEveryMethod),
                                .Times = Fault::kForGood,
                                .Hold = take_the_manager});
  const Status run = ApplyThrough(proxy, l1, workdir, log);
  ASSERT_FALSE(manager_code.empty());

  const json::Value head = l1.Call("eth_getBlockByNumber", "latest", false);
  const deployer::State failed = workdir.State();
  EXPECT_THAT(run, FailsWith(HasSubstr(fmt::format(
                       "the contracts manager at {} holds no code in block {} ({}), the node's "
                       "latest, so nothing was sent",
                       failed.ImplementationsDeployment->CvcmProxyAddress,
                       ParseUint64(head["number"].Text()).value(), head["hash"].Text()))));
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Pending(), 0);
  EXPECT_EQ(failed.Chains.size(), 1);

  // With the manager back, a rerun deploys the second chain alone.
  l1.Call("anvil_setCode", failed.ImplementationsDeployment->CvcmProxyAddress, manager_code);
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs + 1);
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.ChainsDeployed(), 2);
  l1.ExpectTrue(workdir.State());
}

// One of the chain's contracts is gone once the manager's call is mined, as after a reorganisation
// that took it out: the same checks as after the pipeline's broadcasts name it, and the chain,
// which is paid for, stays recorded.
TEST(LiveCodeReads, ChecksTheChainAfterTheStagesOwnCall) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  const LogCapture log;
  Address taken;
  std::string code;
  const auto take_a_contract = [&](const std::string&) {
    const std::string text = log.Text();
    const std::string key = "systemConfigProxyAddress=";
    const size_t at = text.find(key, std::min(text.size(), text.find("cvchain deployed")));
    if (code.empty() && at != std::string::npos) {
      taken = HexToAddress(text.substr(at + key.size(), 2 + 2 * AddressLength));
      code = l1.Call("eth_getCode", taken, "latest").Text();
      l1.Call("anvil_setCode", taken, "0x");
    }
  };
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = std::string(kEveryMethod),
                                .Times = Fault::kForGood,
                                .Hold = take_a_contract});
  const Status run = ApplyThrough(proxy, l1, workdir, log);
  ASSERT_FALSE(code.empty());

  EXPECT_THAT(
      run, FailsWith(HasSubstr(fmt::format(
               "systemConfigProxyAddress at {} that the stage created has no code on L1", taken))));
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  const deployer::State failed = workdir.State();
  ASSERT_EQ(failed.Chains.size(), 1);
  EXPECT_EQ(failed.Chains.at(0).SystemConfigProxyAddress, taken);

  // With the contract back, a rerun sends nothing more for the chain.
  l1.Call("anvil_setCode", taken, code);
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.ChainsDeployed(), 1);
  l1.ExpectTrue(workdir.State());
}

}  // namespace
}  // namespace cv::test
