#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"

// What a run says of a transaction that reverts with a custom error of the bundle: in the plan,
// before anything is signed, and after L1 mined it.
namespace cv::test {
namespace {

using testing::HasSubstr;

/// The address whose code has the constructors of the variant's initializable contracts refuse.
constexpr Address kRival = HexToAddress("0x5157a1");
/// Anything: the constructors count its bytes.
constexpr std::string_view kRivalCode = "0x60006000";

std::string Bundle() { return Workdir::LocatorOf(ForgeDir("custom_errors") / "forge-artifacts"); }

/// The reason, as the run tells it, why a contract of the variant wasn't made on the test node.
std::string Rivalled() {
  return fmt::format("revert: Rivalled(rival: {}, chainId: {}, codeSize: 4)", kRival.Hex(),
                     Anvil::kChainID);
}

/// Whether L1 is to refuse the plan on its own simulation, or each transaction alone.
struct Trial {
  std::string_view Name;
  std::optional<Fault> Node;
};

// With code at the rival before the run, L1 refuses the constructors of the initializable
// contracts before they are signed, naming the custom error with its arguments and the contract
// that reverts; once the rival is gone, a plain rerun finishes.
TEST(LiveReasons, NamesACustomErrorWithItsArgumentsBeforeAnythingRevertsOnL1) {
  const Trial trials[] = {{"simulated", std::nullopt}, {"estimated", kNoSimulation}};
  for (const Trial& trial : trials) {
    SCOPED_TRACE(trial.Name);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901", Bundle());
    std::optional<FaultyProxy> proxy;
    if (trial.Node) {
      proxy.emplace(l1.HTTP(), *trial.Node);
    }
    const Variables access = l1.Access(proxy ? "http://" + proxy->Host() : "");
    l1.Call("anvil_setCode", kRival, kRivalCode);

    const Outcome refused = workdir.Run({"apply"}, access);
    EXPECT_EQ(refused.ExitStatus, 1);
    EXPECT_THAT(refused.Err, HasSubstr("at nonce 1 (creates TessaranConfig at "));
    EXPECT_THAT(refused.Err, HasSubstr(") would revert on L1: " + Rivalled()));
    EXPECT_EQ(l1.Reverted(), 0);

    l1.Call("anvil_setCode", kRival, "0x");
    const Outcome rerun = workdir.Run({"apply"}, access);
    EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(workdir.State());
  }
}

// The rival gets its code once the plan has passed, as the stage's first CREATE2 is sent: L1
// reverts the constructors of the initializable contracts, and the run names the contract that
// each was to create and the custom error with its arguments, as the node's replay of the
// transaction in its block gives it. The rerun tells the same of the earlier run, and finishes
// once the rival is gone.
TEST(LiveReasons, NamesACustomErrorWithItsArgumentsAfterL1RevertedIt) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Bundle());
  constexpr uint64_t kFirstCreate2 = kProbeSends + kTessaranTxs;
  std::atomic<uint64_t> sends = 0;
  FaultyProxy front(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = "eth_sendRawTransaction",
                                .Times = Fault::kForGood,
                                .Hold = [&](const std::string&) {
                                  if (sends++ == kFirstCreate2) {
                                    l1.Call("anvil_setCode", kRival, kRivalCode);
                                  }
                                }});
  const LogCapture log;
  const Status run = ApplyThrough(front, l1, workdir, log);
  EXPECT_THAT(run, FailsWith(HasSubstr(" through the deterministic deployer) reverted on L1: " +
                                       Rivalled())));
  EXPECT_THAT(run, FailsWith(HasSubstr("(creates Linked at ")));
  EXPECT_GT(l1.Reverted(), 0);

  const uint64_t reverted = l1.Reverted();
  l1.Call("anvil_setCode", kRival, "0x");
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_THAT(rerun.Out, HasSubstr(Rivalled()));
  EXPECT_EQ(l1.Reverted(), reverted);
  l1.ExpectTrue(workdir.State());
}

}  // namespace
}  // namespace cv::test
