#include "deployer/broadcaster/gas.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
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
    "the deployment would fail, so nothing was sent: stage deploy-cvchain-0x[0-9a-f]{64} can't "
    "send what it broadcasts: transaction 0x[0-9a-f]+ can't be sent: the transaction needs "
    "2[0-9]{7} gas, but the node takes at most 16777216 for one";

TEST(LiveGas, AHeavyManagerDeploysOnANodeWithoutTheCap) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", HeavyManager());
  workdir.Output({"apply"}, l1.Access());
  l1.ExpectTrue(workdir.State());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);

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

TEST(LiveGas, AHeavyManagerIsNeverSentToANodeWithTheCap) {
  const LiveChain l1(Anvil::kChainID, kCappingNode);
  const Workdir workdir;
  l1.Init(workdir, "901", HeavyManager());
  const Outcome first = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(first.ExitStatus, 1);
  EXPECT_THAT(first.Err, ContainsRegex(kRefusal));
  EXPECT_EQ(l1.Mined(), 0);

  const Outcome again = ExpectRefusal(workdir, {"apply"}, "", l1.Access());
  EXPECT_THAT(again.Err, ContainsRegex(kRefusal));
  EXPECT_EQ(l1.Mined(), 0);
  EXPECT_EQ(l1.Pending(), 0);
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_TRUE(workdir.State().Chains.empty());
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
              HasSubstr("the deployment would fail, so nothing was sent: stage deploy-tessaran "
                        "can't send what it broadcasts: failed to learn whether the node caps the "
                        "gas of one transaction: 503 Service Unavailable"));
  EXPECT_EQ(proxy.Seen(), eth::kReadBackoff.Attempts);
  EXPECT_EQ(l1.Mined(), 0);
  EXPECT_EQ(l1.Pending(), 0);
}

}  // namespace
}  // namespace cv::test
