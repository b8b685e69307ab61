#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"

// The plan runs as the blocks that L1 mines next: a stage's transactions together, at the next
// block's time, and from the account that sends them, even where the node takes creations only as
// calls.
namespace cv::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

std::string Bundle(std::string_view name) {
  return Workdir::LocatorOf(ForgeDir(std::string(name)) / "forge-artifacts");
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
                            "\t\\* transaction 0x[0-9a-f]{64} at nonce 20 \\(calls "
                            "0x[0-9a-fA-F]{40}\\) reverted on L1: revert: initializer failed\n"));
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

/// A bundle that L1 mines, and whether the plan runs it only in part, trying the rest before
/// signing each, on a node that simulates creations only as calls, as anvil does.
struct Mined {
  std::string_view Bundle;
  bool InPart = false;
};

// What L1 mines goes through the plan too. The manager is initialised within 30 s of the stage's
// first implementation, and of the federation's configuration a stage earlier: L1 mines the
// stages within that, and the plan runs each stage in the blocks that L1 mines next. The origin of
// a creation is the account that sends it, in the plan as on L1: a constructor that takes its
// maker from it, whose proxy only that maker initialises, goes through. One that refuses an origin
// that holds code fails only in the stand-in form of a creation, which is no word of L1's: it and
// what follows are tried before each is signed, and L1 mines them. So too where the first creation
// of a fresh account, whose stand-in has another origin, takes its maker from the origin: the
// maker's first upgrade fails only after that stand-in.
TEST(LiveL1Block, FinishesWhatL1Mines) {
  const Mined cases[] = {
      {"deadlines"}, {"origin"}, {"origin_account", true}, {"origin_first", true}};
  for (const Mined& mined : cases) {
    SCOPED_TRACE(mined.Bundle);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901", Bundle(mined.Bundle));
    const Outcome outcome = workdir.Run({"apply"}, l1.Access());
    EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Err;
    const bool in_part = Contains(
        outcome.Out, "L1 ran the plan up to a transaction that is tried on L1 alone before it is");
    EXPECT_EQ(in_part, mined.InPart);
    EXPECT_EQ(l1.Mined(), kOneChainTxs);
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(workdir.State());
  }
}

// The node's next block holds less gas than its latest, as where anvil's limit is lowered, or as a
// falling limit gives: the plan is of the block that mines the run, which the node gives as its
// pending one, so the manager's `deploy`, which needs more than that block holds, refuses the run
// before anything is sent, with the figures. The same where the limit is lowered between runs,
// after the first stage of a killed run was mined: nothing more is sent.
TEST(LiveL1Block, RefusesBeforeSendingWhereTheNextBlockHoldsLessGas) {
  const std::string refusal =
      "the deployment would fail, so nothing was sent: the transaction of stage deploy-cvchain-"
      "0x[0-9a-f]{64} at nonce 22 \\(calls 0x[0-9a-fA-F]{40}\\) needs [0-9]+ gas on L1 "
      "\\(it uses [0-9]+ there\\), but the node takes at most 3000000 for one";
  for (const uint64_t earlier : {uint64_t{0}, kTessaranTxs}) {
    SCOPED_TRACE(earlier);
    const LiveChain l1;
    const Workdir workdir;
    if (earlier == 0) {
      l1.Init(workdir, "901");
    } else {
      KillAndMine(l1, workdir, 0);
    }
    ASSERT_EQ(l1.Mined(), earlier);
    l1.Call("anvil_setBlockGasLimit", "0x2dc6c0");
    FaultyProxy sound(l1.HTTP(), {.Times = 0});
    const LogCapture log;
    const Status run = ApplyThrough(sound, l1, workdir, log);
    EXPECT_THAT(run, FailsWith(ContainsRegex(refusal)));
    EXPECT_EQ(l1.Mined(), earlier);
    EXPECT_EQ(l1.Pending(), 0);
  }
}

}  // namespace
}  // namespace cv::test
