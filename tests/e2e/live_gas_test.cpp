#include "deployer/broadcaster/gas.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "net/eth/calls.h"

namespace cv::test {
namespace {

using testing::ContainsRegex;

/// The example, with a contracts manager whose `deploy` needs some 22 million gas.
std::string HeavyManager() {
  return Workdir::LocatorOf(ForgeDir("heavy_manager") / "forge-artifacts");
}

const std::vector<std::string> kCappingNode = {"--hardfork", "osaka", "--enable-tx-gas-limit"};

constexpr std::string_view kRefusal =
    "the deployment would fail, so nothing was sent: the transaction of stage "
    "deploy-cvchain-0x[0-9a-f]{64} at nonce 22 \\(calls 0x[0-9a-fA-F]{40}\\) needs 2[0-9]{7} gas "
    "on "
    "L1 \\(it uses 2[0-9]{7} there\\), but the node takes at most 16777216 for one";

/// What a run of the heavy manager comes to on a node.
struct HeavyRun {
  std::string_view Name;
  std::vector<std::string> Node;  ///< What anvil is started with.
  Fault Probe;                    ///< What goes wrong with the probe's sends, if anything.
  bool Capped;                    ///< Whether the manager's call is refused unsent.
  std::string_view Verdict;       ///< The line that tells what the program took the node for.
  uint64_t ProbeSends;
  bool Again = true;  ///< Whether a second run must come to the same.
};

/// No send goes wrong.
const Fault kNoFault = {.Method = "eth_sendRawTransaction", .Spared = Fault::kForGood};

/// Deploys the heavy manager to a node as `run` says, and expects no other sender's transaction
/// in any block or in the pool.
void ExpectHeavyRun(const HeavyRun& run) {
  SCOPED_TRACE(run.Name);
  const LiveChain l1(Anvil::kChainID, run.Node);
  const Workdir workdir;
  l1.Init(workdir, "901", HeavyManager());
  const FaultyProxy proxy(l1.HTTP(), run.Probe);
  const Variables access = l1.Access("http://" + proxy.Host());

  const Outcome first = workdir.Run({"apply"}, access);
  EXPECT_THAT(first.Out, ContainsRegex(run.Verdict));
  if (run.Capped) {
    EXPECT_EQ(first.ExitStatus, 1);
    EXPECT_THAT(first.Err, ContainsRegex(kRefusal));
    // The plan finds it before the first transaction.
    const uint64_t mined = 0;
    EXPECT_EQ(l1.Mined(), mined);

    EXPECT_TRUE(workdir.State().Chains.empty());
    EXPECT_EQ(proxy.Seen(), run.ProbeSends + mined);

    // Each run asks anew, and still sends nothing that the node can't take.
    if (run.Again) {
      const Outcome again = ExpectRefusal(workdir, {"apply"}, "", access);
      EXPECT_THAT(again.Err, ContainsRegex(kRefusal));
      EXPECT_EQ(l1.Mined(), mined);
      EXPECT_TRUE(workdir.State().Chains.empty());
      EXPECT_EQ(proxy.Seen(), 2 * run.ProbeSends + mined);
    }
  } else {
    EXPECT_EQ(first.ExitStatus, 0) << first.Err;
    l1.ExpectTrue(workdir.State());
    EXPECT_EQ(l1.Mined(), kOneChainTxs);
    EXPECT_EQ(proxy.Seen(), run.ProbeSends + kOneChainTxs);

    // The manager's call is the last, and needs more than a capping node would take.
    const json::Value block = l1.Call("eth_getBlockByNumber", "latest", true);
    const json::Value manager = block["transactions"].At(0);
    const json::Value receipt = l1.Call("eth_getTransactionReceipt", manager["hash"]);
    const auto number = [](const json::Value& value) {
      return std::stoull(std::string(value.Text()), nullptr, 16);
    };
    EXPECT_GT(number(receipt["gasUsed"]), deployer::kCappedTxGas);
    EXPECT_GE(number(manager["gas"]), number(receipt["gasUsed"]));
  }
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.MinedFromOthers(), 0);
  EXPECT_EQ(l1.Pending(), 0);
  EXPECT_EQ(l1.Queued(), 0);
}

constexpr std::string_view kCapFromAnswers =
    R"(msg="the node caps the gas of one transaction" cap=16777216 from=answers)";
constexpr std::string_view kNoCapFromAnswers =
    R"(msg="the node doesn't cap the gas of one transaction" from=answers)";

TEST(LiveGas, AHeavyManagerIsDeployedWithoutTheCapAndNeverSentWithIt) {
  const std::vector<std::string> no_base_fee = {"--base-fee", "0"};
  std::vector<std::string> capping_without_base_fee = kCappingNode;
  capping_without_base_fee.insert(capping_without_base_fee.end(), {"--base-fee", "0"});
  const HeavyRun runs[] = {
      {"no cap", {}, kNoFault, false, kNoCapFromAnswers, kProbeSends},
      {"no cap, base fee 0", no_base_fee, kNoFault, false, kNoCapFromAnswers, kProbeSends},
      {"cap", kCappingNode, kNoFault, true, kCapFromAnswers, kCappedProbeSends},
      {"cap, base fee 0", capping_without_base_fee, kNoFault, true, kCapFromAnswers,
       kCappedProbeSends},
  };
  for (const HeavyRun& run : runs) {
    ExpectHeavyRun(run);
  }
}

// A block gas limit lowered below what the manager's deploy needs, once the stages before it are
// on L1, refuses the call before it is sent, on a node that simulates no plan too, with what it
// needs and what the node takes.
TEST(LiveGas, RefusesAManagerThatNeedsMoreThanABlockTakes) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  {
    // The manager's deploy is refused by the node, so the stages before it are all that is mined.
    FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kAnswers,
                                  .Method = "eth_sendRawTransaction",
                                  .Spared = kProbeSends + kOneChainTxs - 1,
                                  .Times = Fault::kForGood,
                                  .Answer = R"("error":{"code":-32000,"message":"refused"})"});
    // On a clock that skips the pauses of the sends that the node refuses.
    const LogCapture log;
    EXPECT_FALSE(ApplyThrough(proxy, l1, workdir, log));
  }
  ASSERT_EQ(l1.Mined(), kOneChainTxs - 1);
  l1.Call("evm_setBlockGasLimit", "0x1e8480");
  l1.Call("evm_mine");

  const std::string refusal =
      "nothing was sent: the transaction of stage deploy-cvchain-0x[0-9a-f]{64} at nonce 22 "
      "\\(calls 0x[0-9a-fA-F]{40}\\) needs [3-9][0-9]{6} gas";
  const std::string_view unsimulated = "{\"code\":-32601,\"message\":\"no such method\"}";
  for (const bool simulates : {true, false}) {
    SCOPED_TRACE(simulates ? "simulates" : "simulates no plan");
    const FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kAnswers,
                                        .Method = "eth_simulateV1",
                                        .Times = simulates ? 0 : Fault::kForGood,
                                        .Answer = fmt::format(R"("error":{})", unsimulated)});
    const Outcome refused =
        ExpectRefusal(workdir, {"apply"}, "", l1.Access("http://" + proxy.Host()));
    EXPECT_THAT(refused.Err, ContainsRegex(refusal +
                                           (simulates ? " on L1 \\(it uses [3-9][0-9]{6} there\\)"
                                                      : ", as the scripts' run measured it") +
                                           ", but the node takes at most 2000000 for one"));
    EXPECT_EQ(l1.Mined(), kOneChainTxs - 1);
    EXPECT_EQ(l1.Pending(), 0);
  }
}

TEST(LiveGas, ANodeWhoseAnswersDontTellIsTakenByItsFork) {
  // The node refuses each of the probe's transactions alike, as a node that is overloaded may,
  // and then takes all; the next run would find it as it is. Anvil runs Osaka unless told
  // otherwise, but enforces the cap only on demand: the program keeps to the fork's rule.
  const Fault refused = {
      .Mishap = Mishap::kNodeError, .Method = "eth_sendRawTransaction", .Times = kProbeSends};
  const HeavyRun runs[] = {
      {"Osaka",
       {},
       refused,
       true,
       R"(msg="the node caps the gas of one transaction" cap=16777216 from=fork)",
       kProbeSends,
       false},
      {"Prague",
       {"--hardfork", "prague"},
       refused,
       false,
       R"(msg="the node doesn't cap the gas of one transaction" from=fork)",
       kProbeSends,
       false},
  };
  for (const HeavyRun& run : runs) {
    ExpectHeavyRun(run);
  }
}

TEST(LiveGas, SendsNothingUntilItKnowsWhetherTheNodeCapsATransaction) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  // A busy node is asked a few times, as for a read; the account holds nothing, so it costs
  // nothing.
  FaultyProxy proxy(
      l1.HTTP(),
      {.Mishap = Mishap::kHTTPError, .Method = "eth_sendRawTransaction", .Times = Fault::kForGood});
  const Outcome failed = workdir.Run({"apply"}, l1.Access("http://" + proxy.Host()));
  EXPECT_EQ(failed.ExitStatus, 1);
  EXPECT_THAT(failed.Err,
              HasSubstr("the node could not be read, so nothing was sent: stage deploy-tessaran "
                        "can't send what it broadcasts: failed to learn whether the node caps the "
                        "gas of one transaction: 503 Service Unavailable"));
  EXPECT_EQ(proxy.Seen(), eth::kReadBackoff.Attempts);
  EXPECT_EQ(l1.Mined(), 0);
  EXPECT_EQ(l1.Pending(), 0);
}

}  // namespace
}  // namespace cv::test
