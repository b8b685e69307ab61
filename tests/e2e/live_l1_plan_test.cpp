#include "e2e/live_chain.h"

// What the plan finds only by running on L1: constructors that need more gas there than the
// script host measured, and ones that refuse L1's chain.
namespace cv::test {
namespace {

using testing::ContainsRegex;

std::string Variant(std::string_view name) {
  return Workdir::LocatorOf(ForgeDir(fmt::format("l1_context_{}", name)) / "forge-artifacts");
}

/// A bundle whose CREATE2 of a constructor is refused before anything is sent.
struct Refused {
  std::string_view Variant;
  std::vector<std::string> Node;  ///< What anvil is started with.
  std::string_view Refusal;
};

TEST(LiveL1Plan, RefusesBeforeSendingWhatL1WouldRevert) {
  const std::string create2 =
      "the deployment would fail, so nothing was sent: the transaction of stage "
      "deploy-implementations at nonce [0-9]+ \\(creates 0x[0-9a-fA-F]{40} through the "
      "deterministic deployer\\)";
  const Refused cases[] = {
      // What the script host used fits, but not with the 64th that the deployer keeps back.
      {"8m",
       {"--gas-limit", "8000000"},
       " needs 80[0-9]{5} gas on L1 \\(it uses 7[0-9]{6} there, and the deterministic deployer "
       "passes on 63/64 of what is left\\), but the node takes at most 8000000 for one"},
      {"16m",
       {"--hardfork", "osaka", "--enable-tx-gas-limit"},
       " needs 16[0-9]{6} gas on L1 \\(it uses 16[0-9]{6} there, and the deterministic deployer "
       "passes on 63/64 of what is left\\), but the node takes at most 16777216 for one"},
      // The script host runs on a chain of its own.
      {"chain", {}, " would revert on L1: revert: Delayed: not on chain 31337"},
  };
  for (const Refused& refused : cases) {
    SCOPED_TRACE(refused.Variant);
    const LiveChain l1(Anvil::kChainID, refused.Node);
    const Workdir workdir;
    l1.Init(workdir, "901", Variant(refused.Variant));
    const Outcome outcome = ExpectRefusal(workdir, {"apply"}, "", l1.Access());
    EXPECT_THAT(outcome.Err, ContainsRegex(create2 + std::string(refused.Refusal)));
    EXPECT_EQ(l1.Mined(), 0);
    EXPECT_EQ(l1.Pending(), 0);
    EXPECT_TRUE(workdir.State().Chains.empty());
  }
}

}  // namespace
}  // namespace cv::test
