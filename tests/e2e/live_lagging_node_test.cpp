#include "deployer/apply.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

namespace cv::test {
namespace {

using namespace std::chrono_literals;

constexpr uint64_t kForGood = Fault::kForGood;
constexpr const char* kBlock = "eth_getBlockByNumber";

/// The block of the one chain's `Deployed` event.
uint64_t DeploymentBlock(const LiveChain& l1) {
  const Hash deployed = Keccak256(AsBytes("Deployed(uint256,address,bytes)"));
  const std::vector<chain::Log> logs =
      Must(l1.Client().FilterLogs(Context(), {.FromBlock = BigInt(0), .Topics = {{deployed}}}));
  EXPECT_EQ(logs.size(), 1);
  return logs.at(0).BlockNumber;
}

/// Expects the recorded start block to be the node's block of that number, at or after the
/// chain's deployment, with the chain's contracts in it.
void ExpectStartBlockHoldsTheChain(const LiveChain& l1, const deployer::State& state) {
  const deployer::ChainState& chain = state.Chains.at(0);
  ASSERT_TRUE(chain.StartBlock.has_value());
  const chain::Header& start = *chain.StartBlock;
  const uint64_t deployment = DeploymentBlock(l1);
  testing::Test::RecordProperty("startBlock", std::to_string(start.Number.Uint64()));
  testing::Test::RecordProperty("deploymentBlock", std::to_string(deployment));

  EXPECT_GE(start.Number.Uint64(), deployment);
  EXPECT_EQ(Must(l1.Client().HeaderByNumber(Context(), start.Number)), start);
  EXPECT_NE(
      Must(l1.Client().CodeAt(Context(), chain.SystemConfigProxyAddress, start.Number)).size(), 0);
}

struct LagCase {
  std::string Name;
  uint64_t Every = 1;             ///< Which answers lag: the first of each so many.
  uint64_t Lag = 3;               ///< How many answers behind they are.
  std::string Failure;            ///< Empty if the run has to complete.
  uint64_t Mined = kOneChainTxs;  ///< By the run through the node.
};

void PrintTo(const LagCase& test, std::ostream* out) { *out << test.Name; }

const LagCase kLagCases[] = {
    {"HalfTheAnswersAreThreeBehind", 2, 3},
    {"EveryAnswerIsThreeBehind", 1, 3},
    {"HalfTheAnswersAreTenBehind", 2, 10},
    // Its head is the first block for good, which nothing of the run can be looked for in.
    {"TheHeadNeverMoves", 1, kForGood,
     "^failed to broadcast stage deploy-implementations: failed to get the block to look for "
     "0x[0-9a-fA-F]{40} in: the node's latest block is block 0 \\(0x[0-9a-f]{64}\\), before "
     "block [0-9]+ that it gives as its head$",
     kTessaranTxs},
};

using LaggingNode = testing::TestWithParam<LagCase>;

TEST_P(LaggingNode, StartsTheChainAfterItsDeploymentOrRecordsNoStart) {
  const LagCase& test = GetParam();
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kLagging,
                                .Method = kBlock,
                                .Times = kForGood,
                                .Every = test.Every,
                                .Lag = test.Lag});
  const LogCapture log;
  const Status outcome = ApplyThrough(proxy, l1, workdir, log);
  EXPECT_TRUE(proxy.HasStruck());
  EXPECT_EQ(l1.Mined(), test.Mined);
  EXPECT_EQ(l1.Reverted(), 0);
  const deployer::State state = workdir.State();
  l1.ExpectTrue(state);
  if (test.Failure.empty()) {
    EXPECT_OK(outcome);
    ExpectStartBlockHoldsTheChain(l1, state);
    return;
  }

  EXPECT_THAT(outcome, FailsWith(testing::ContainsRegex(test.Failure)));
  for (const deployer::ChainState& chain : state.Chains) {
    EXPECT_FALSE(chain.StartBlock.has_value());
  }
  EXPECT_FALSE(state.AppliedIntent.has_value());

  // A sound node finishes the run as an undisturbed one would.
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  ExpectStartBlockHoldsTheChain(l1, workdir.State());
}

INSTANTIATE_TEST_SUITE_P(When, LaggingNode, testing::ValuesIn(kLagCases),
                         testing::PrintToStringParamName());

/// A node that names one head for good.
const Fault kStuck = {
    .Mishap = Mishap::kLagging, .Method = kBlock, .Times = kForGood, .Lag = kForGood};

/// Has the proxy's first answer, which it gives for good, be of a block before the deployment, and
/// deploys past it.
deployer::State DeployPast(const FaultyProxy& proxy, const LiveChain& l1, const Workdir& workdir) {
  Must(Must(eth::Client::Dial(Context(), "http://" + proxy.Host()))
           ->HeaderByNumber(Context(), eth::kLatest));
  workdir.Output({"apply"}, l1.Access());
  return workdir.State();
}

TEST(LaggingNode, KeepsTheStartBlockOfARerunWhoseHeadLacksTheChain) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  FaultyProxy proxy(l1.HTTP(), kStuck);
  const deployer::State deployed = DeployPast(proxy, l1, workdir);

  const LogCapture log;
  const Status outcome = ApplyThrough(proxy, l1, workdir, log);
  EXPECT_THAT(outcome, FailsWith(HasSubstr("failed to check the start block: the L1 node gave no "
                                           "verdict on the recorded start block after 6 tries: "
                                           "the node answered a read of block")));
  EXPECT_TRUE(workdir.State().Chains == deployed.Chains);
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  ExpectStartBlockHoldsTheChain(l1, deployed);
}

// A rerun, which sets the start block again, and whose reads of the head fail for a while: twice a
// read's every try, 503 each time.
TEST(LaggingNode, WaitsOutFailedReadsOfTheHead) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  workdir.Output({"apply"}, l1.Access());

  // The first read of a block is the init stage's look at the fork.
  FaultyProxy proxy(l1.HTTP(),
                    {.Mishap = Mishap::kHTTPError, .Method = kBlock, .Spared = 1, .Times = 10});
  const LogCapture log;
  EXPECT_OK(ApplyThrough(proxy, l1, workdir, log));
  EXPECT_GT(proxy.Seen(), 11);
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  ExpectStartBlockHoldsTheChain(l1, workdir.State());
}

TEST(LaggingNode, TellsAnInterruptWhileTheStartBlockIsAwaited) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  FaultyProxy proxy(l1.HTTP(), kStuck);
  const deployer::State deployed = DeployPast(proxy, l1, workdir);

  const LogCapture log;
  ManualClock clock;
  const Context run(clock);
  auto outcome = InBackground([&] {
    return deployer::Apply(run, {.L1RPCUrl = "http://" + proxy.Host(),
                                 .Workdir = workdir.Name(),
                                 .PrivateKey = l1.Key(),
                                 .Logger = log.Logger()});
  });
  while (outcome.wait_for(20ms) != std::future_status::ready) {
    if (Contains(log.Text(), "yet; asking again")) {
      run.Cancel(Error("interrupted"));
    } else if (proxy.WasIdle() && clock.Sleepers(/*within=*/10s) > 0) {
      clock.Advance(1s);
    }
  }
  EXPECT_THAT(outcome.get(), FailsWith(HasSubstr("failed to check the start block: interrupted")));
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_TRUE(workdir.State().Chains == deployed.Chains);
}

class Fork : public testing::TestWithParam<std::string> {};

TEST_P(Fork, NodeBeforeCancunIsRefusedWithNothingSent) {
  const LiveChain l1(Anvil::kChainID, {"--hardfork", GetParam()});
  const Workdir workdir;
  l1.Init(workdir, "901");

  ExpectRefusal(workdir, {"apply"},
                "the L1 node runs a fork before Cancun, which the deployment scripts need",
                l1.Access());
  EXPECT_EQ(l1.Mined(), 0);
}

INSTANTIATE_TEST_SUITE_P(Of, Fork, testing::Values("london", "shanghai"),
                         [](const auto& info) { return info.param; });

TEST(Fork, CancunNodeDeploys) {
  const LiveChain l1(Anvil::kChainID, {"--hardfork", "cancun"});
  const Workdir workdir;
  l1.Init(workdir, "901");

  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  ExpectStartBlockHoldsTheChain(l1, workdir.State());
}

}  // namespace
}  // namespace cv::test
