#include "codec/abi/entries.h"
#include "deployer/apply.h"
#include "deployer/l1_reader.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

namespace cv::test {
namespace {

using namespace std::chrono_literals;

using testing::AllOf;

/// The example, with contracts that keep the chain id, the time and the block number that their
/// constructor saw: plain creations in the first stage, and a CREATE2 in the second.
std::string StampedLocator() {
  return Workdir::LocatorOf(ForgeDir("immutables") / "forge-artifacts");
}

/// What a contract with the stamp says of the chain that made it.
struct Stamp {
  uint64_t ChainID = 0;
  uint64_t Time = 0;
  uint64_t Block = 0;
};

Stamp StampOf(const LiveChain& l1, const Address& contract) {
  const auto get = [&](std::string_view getter) {
    const abi::Selector selector = abi::SelectorOf(getter);
    const Bytes word = Must(l1.Client().CallContract(
        Context(), {.To = contract, .Data = Bytes(selector.begin(), selector.end())},
        eth::kLatest));
    return word.size() == 32 ? BytesToHash(word).Big().Uint64() : 0;
  };
  return {get("madeOnChain()"), get("madeAt()"), get("madeInBlock()")};
}

/// Expects what L1 holds to be the state's, with the stamps of L1 and not of the script host.
void ExpectStampedDeployment(const LiveChain& l1, const deployer::State& state) {
  l1.ExpectTrue(state);
  ASSERT_TRUE(state.TessaranDeployment && state.ImplementationsDeployment);
  for (const Address& contract : {state.TessaranDeployment->TessaranConfigImplAddress,
                                  state.ImplementationsDeployment->SystemConfigImplAddress}) {
    const Stamp stamp = StampOf(l1, contract);
    EXPECT_EQ(stamp.ChainID, Anvil::kChainID) << contract.Hex();
    EXPECT_GT(stamp.Time, 0) << contract.Hex();
    EXPECT_GT(stamp.Block, 0) << contract.Hex();
  }
}

TEST(LiveIdentity, DeploysContractsThatKeepTheirChainAndSendsNothingOnARerun) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", StampedLocator());

  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  const deployer::State first = workdir.State();
  ExpectStampedDeployment(l1, first);

  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(workdir.State().ImplementationsDeployment, first.ImplementationsDeployment);
}

struct Kill {
  std::string Stage;
  size_t Mined = 0;    ///< Stages before the one killed.
  uint64_t Again = 0;  ///< Transactions that the rerun has to send again.
};

void PrintTo(const Kill& kill, std::ostream* out) { *out << kill.Stage; }

class LiveIdentityRerun : public testing::TestWithParam<Kill> {};

TEST_P(LiveIdentityRerun, AfterAKillWithTheStageMinedEndsWithoutARevert) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", StampedLocator());
  KillWhileInThePool(l1, workdir, GetParam().Mined);
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Mined(), kOneChainTxs + GetParam().Again);
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.ChainsDeployed(), 1);
  ExpectStampedDeployment(l1, workdir.State());
}

// The rerun of the stage makes the transactions that the killed run signed, which are mined, so
// it sends none of them again, though its contracts keep the chain's id and the block's time.
INSTANTIATE_TEST_SUITE_P(In, LiveIdentityRerun,
                         testing::Values(Kill{"Tessaran", 0, 0}, Kill{"Implementations", 1, 0}),
                         [](const auto& info) { return info.param.Stage; });

/// The init stage reads the code of the deterministic deployer, and its plan, in reads that must
/// agree (those without code at the address, two at an address beside it, and as many at it
/// again), that of each of the 11 contracts that the implementations make by CREATE2, which may
/// have landed already, and that of the contracts manager, which the chain's call may find there;
/// the reads after these are those of the check after the first stage.
constexpr uint64_t kInitCodeReads = 1 + (11 + 1) * (2 * deployer::kEmptyReadsEachTry + 2);

/// The transactions of the first stage that create a contract; the others are calls.
constexpr uint64_t kTessaranCreations = 5;

// The reads of the check after a stage fail for a while, as a busy node's do.
TEST(LiveIdentity, WaitsOutFailedReadsOfTheCodeThatAStageMade) {
  const Mishap mishaps[] = {Mishap::kThrottled, Mishap::kHTTPError, Mishap::kLostReply};
  for (const Mishap mishap : mishaps) {
    SCOPED_TRACE(static_cast<int>(mishap));
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901", StampedLocator());
    FaultyProxy proxy(
        l1.HTTP(),
        {.Mishap = mishap, .Method = "eth_getCode", .Spared = kInitCodeReads, .Times = 3});

    const LogCapture log;
    EXPECT_OK(ApplyThrough(proxy, l1, workdir, log));
    EXPECT_TRUE(proxy.HasStruck());
    EXPECT_EQ(l1.Mined(), kOneChainTxs);
    EXPECT_EQ(l1.Reverted(), 0);
    ExpectStampedDeployment(l1, workdir.State());
  }
}

// The check after the first stage reads the code from a replica that lags behind the one that gave
// the receipts, in each of its rounds, each of which reads every contract of the stage once.
TEST(LiveIdentity, TakesNoVerdictOnTheCodeFromAReplicaThatIsBehind) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", StampedLocator());
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kBehind,
                                .Method = "eth_getCode",
                                .Spared = kInitCodeReads,
                                .Times = deployer::kReadAttempts * kTessaranCreations});

  // The pauses between the reads pass on the run's clock.
  ManualClock clock;
  const LogCapture log;
  auto run = InBackground([&] {
    return deployer::Apply(Context(clock), {.L1RPCUrl = "http://" + proxy.Host(),
                                            .Workdir = workdir.Name(),
                                            .PrivateKey = l1.Key(),
                                            .Logger = log.Logger()});
  });
  while (run.wait_for(20ms) != std::future_status::ready) {
    if (proxy.WasIdle() && clock.Sleepers(/*within=*/10s) > 0) {
      clock.Advance(1s);
    }
  }
  EXPECT_OK(run.get());
  EXPECT_GT(proxy.Seen(), kInitCodeReads + kTessaranTxs);
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  ExpectStampedDeployment(l1, workdir.State());
}

TEST(LiveIdentity, RecordsAStageWhoseReceiptsCameInBeforeAnInterrupt) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", StampedLocator());

  // The run is interrupted while the node holds its answer to the first read of the check after
  // the first stage: all of the stage's receipts are in by then, and the stage isn't recorded yet.
  const Context run;
  bool in_window = false;
  const auto interrupt = [&](const std::string&) {
    in_window = l1.Mined() == kTessaranTxs && !workdir.State().TessaranDeployment;
    run.Cancel(Error("interrupted"));
  };
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = "eth_getCode",
                                .Spared = kInitCodeReads,
                                .Hold = interrupt});
  const LogCapture log;
  const Status interrupted = deployer::Apply(run, {.L1RPCUrl = "http://" + proxy.Host(),
                                                   .Workdir = workdir.Name(),
                                                   .PrivateKey = l1.Key(),
                                                   .Logger = log.Logger()});
  EXPECT_TRUE(proxy.HasStruck());
  EXPECT_TRUE(in_window);
  EXPECT_THAT(interrupted, FailsWith("interrupted"));
  EXPECT_EQ(l1.Mined(), kTessaranTxs);
  EXPECT_TRUE(workdir.State().TessaranDeployment);
  EXPECT_FALSE(workdir.State().ImplementationsDeployment);

  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  ExpectStampedDeployment(l1, workdir.State());
}

}  // namespace
}  // namespace cv::test
