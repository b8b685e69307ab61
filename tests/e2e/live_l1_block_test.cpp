#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"

// The plan runs as the blocks that L1 mines next: a stage's transactions together, at the next
// block's time and base fee, with the fees that they are sent with, and from the account that
// sends them, even where the node takes creations only as calls.
namespace cv::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

std::string Bundle(std::string_view name) {
  return Workdir::LocatorOf(ForgeDir(std::string(name)) / "forge-artifacts");
}

// The manager is initialised within 30 s of the stage's first implementation, and of the
// federation's configuration a stage earlier: L1 mines the stages within that, so the plan, which
// runs each stage in the blocks that L1 mines next, finds nothing to refuse.
TEST(LiveL1Block, MeetsADeadlineThatL1Meets) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Bundle("deadlines"));
  const Outcome outcome = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Err;
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// L1's clock runs a minute ahead once the first stage is mined, as a slow run or a node's clock
// may: the deadline across the stages is missed there, which the plan can't know. Only the
// transaction that misses it reverts, and a plain rerun finishes once the bundle is mended.
TEST(LiveL1Block, FinishesOnceMendedWhereL1MissesADeadlineAcrossStages) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Bundle("deadlines"));
  std::atomic<bool> ahead = false;
  const FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                      .Method = "eth_sendRawTransaction",
                                      .Times = Fault::kForGood,
                                      .Hold = [&](const std::string&) {
                                        if (!ahead && l1.Mined() >= kTessaranTxs) {
                                          l1.Call("evm_increaseTime", 60);
                                          ahead = true;
                                        }
                                      }});
  const Outcome outcome = workdir.Run({"apply"}, l1.Access("http://" + proxy.Host()));
  EXPECT_EQ(outcome.ExitStatus, 1);
  // The manager's proxy tells only that its initialiser failed.
  EXPECT_THAT(outcome.Err,
              ContainsRegex("failed to broadcast stage deploy-implementations: 1 error occurred:\n"
                            "\t\\* transaction 0x[0-9a-f]{64} at nonce 20 reverted on L1: "
                            "revert: initializer failed\n"));
  EXPECT_TRUE(ahead);
  EXPECT_EQ(l1.Mined(), kTessaranTxs + kImplementationsTxs);
  EXPECT_EQ(l1.Reverted(), 1);

  workdir.Edit("intent.toml", Bundle("deadlines"), Workdir::ExampleLocator());
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Reverted(), 1);
  EXPECT_EQ(l1.Pending(), 0);
  l1.ExpectTrue(workdir.State());
  EXPECT_EQ(workdir.State().Chains.size(), 1);
}

/// A bundle whose constructors read the transaction's origin, and what the plan does with them on
/// a node that simulates creations only as calls, as anvil does.
struct OriginCase {
  std::string_view Bundle;
  /// Whether the plan runs it only in part, and tries the rest before signing each: the stand-in
  /// form of a creation can't show the origin as L1 does.
  bool InPart = false;
};

// The origin of a creation is the account that sends it, in the plan as on L1: a constructor that
// takes its maker from it, whose proxy is initialised by that maker only, goes through. One that
// refuses an origin that holds code fails only in the stand-in form, which is no word of L1's: it
// and what follows are tried before each is signed, and L1 mines them.
TEST(LiveL1Block, FinishesWhereConstructorsReadTheOrigin) {
  const OriginCase cases[] = {{"origin"}, {"origin_account", true}};
  for (const OriginCase& origin : cases) {
    SCOPED_TRACE(origin.Bundle);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901", Bundle(origin.Bundle));
    const Outcome outcome = workdir.Run({"apply"}, l1.Access());
    EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Err;
    EXPECT_EQ(Contains(outcome.Out,
                       "L1 ran the plan up to a transaction that is tried on L1 "
                       "alone before it is signed"),
              origin.InPart);
    EXPECT_EQ(l1.Mined(), kOneChainTxs);
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(workdir.State());
  }
}

// Without a simulation, the estimate that tries a transaction before it is signed offers the fees
// that it is sent with: a constructor that refuses gas that is paid for is refused there, and
// nothing reverts.
TEST(LiveL1Block, RefusesBeforeSigningWhatItsGasPriceRevertsWithoutASimulation) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Bundle("l1_context_gasprice"));
  FaultyProxy proxy(l1.HTTP(), kNoSimulation);
  const LogCapture log;
  EXPECT_THAT(ApplyThrough(proxy, l1, workdir, log),
              FailsWith(ContainsRegex(
                  "not signed, nor what follows it, as L1 refused it when it was tried alone "
                  "\\(the node simulates no plan\\): the transaction of stage "
                  "deploy-implementations at nonce 8 \\(creates 0x[0-9a-fA-F]{40} through the "
                  "deterministic deployer\\) would revert on L1: revert: Delayed: its gas is paid "
                  "for\n")));
  EXPECT_EQ(l1.Mined(), kTessaranTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.Pending(), 0);
}

}  // namespace
}  // namespace cv::test
