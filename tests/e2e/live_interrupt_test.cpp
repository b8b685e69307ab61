#include <atomic>

#include "deployer/apply.h"
#include "deployer/stage_checks.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

namespace cv::test {
namespace {

using namespace std::chrono_literals;

struct HeldChecksCase {
  std::string Name;
  std::string LastReceipt;  ///< The log's words on the last receipt of the stage.
  uint64_t Mined = 0;
  /// Whether the state records the stage after the run.
  std::function<bool(const deployer::State&)> Recorded;
};

void PrintTo(const HeldChecksCase& test, std::ostream* out) { *out << test.Name; }

const HeldChecksCase kHeldChecksCases[] = {
    {"AfterTheFirstStage", fmt::format("completed={0} total={0} nonce=", kTessaranTxs),
     kTessaranTxs,
     [](const deployer::State& state) { return state.TessaranDeployment.has_value(); }},
    // The chain's stage re-reads the manager's receipt and then reads the chain's code, and the
    // pipeline asks to send and check once more after it.
    {"AfterTheChainsStage", "completed=1 total=1 nonce=", kOneChainTxs,
     [](const deployer::State& state) { return !state.Chains.empty(); }},
};

/// How a run that was interrupted came to its end.
struct Interrupted {
  Status Ended;
  Duration Taken;  ///< From the interrupt to the end, on the run's clock.
};

/// Applies `workdir` through a proxy that interrupts the run with the first request for which
/// `interrupts` holds, and from then on answers none until the run gives up on it. Until the
/// interrupt the clock skips the run's pauses; then it goes on while a read waits for its answer
/// too.
Interrupted ApplyInterrupted(const LiveChain& l1, const Workdir& workdir, const LogCapture& log,
                             const std::function<bool(const std::string&)>& interrupts) {
  ManualClock clock;
  const Context run(clock);
  std::atomic<bool> interrupted = false;
  TimePoint interrupted_at;
  const FaultyProxy* node = nullptr;
  const auto hold = [&](const std::string& request) {
    if (!interrupted) {
      if (!interrupts(request)) {
        return;
      }
      interrupted_at = clock.Now();
      run.Cancel(Error("interrupted: received SIGINT (Ctrl-C)"));
      interrupted = true;
    }
    while (!node->ClientHungUp()) {
      std::this_thread::sleep_for(1ms);
    }
  };
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = std::string(kEveryMethod),
                                .Times = Fault::kForGood,
                                .Hold = hold});
  node = &proxy;

  auto outcome = InBackground([&] {
    return deployer::Apply(run, {.L1RPCUrl = "http://" + proxy.Host(),
                                 .Workdir = workdir.Name(),
                                 .PrivateKey = l1.Key(),
                                 .Logger = log.Logger()});
  });
  while (outcome.wait_for(20ms) != std::future_status::ready) {
    const bool waits = clock.Sleepers(/*within=*/10s) > 0;
    if ((interrupted && (waits || !proxy.IsIdle())) || (proxy.WasIdle() && waits)) {
      clock.Advance(1s);
    }
  }
  EXPECT_TRUE(interrupted);
  return {.Ended = outcome.get(), .Taken = clock.Now() - interrupted_at};
}

using HeldChecks = testing::TestWithParam<HeldChecksCase>;

// Ctrl-C right after a stage's last receipt, with the node answering none of the reads that check
// the stage: they have one bound in all, which the interrupt doesn't cut short, and the run ends
// within it, with the stage recorded.
TEST_P(HeldChecks, EndWithinTheirBoundAfterAnInterrupt) {
  const HeldChecksCase& test = GetParam();
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  // The first request once the stage's last receipt is in is a check's.
  const LogCapture log;
  const auto [ended, taken] = ApplyInterrupted(
      l1, workdir, log, [&](const std::string&) { return Contains(log.Text(), test.LastReceipt); });

  EXPECT_THAT(ended, FailsWith(HasSubstr("interrupted: received SIGINT (Ctrl-C)")));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(taken).count();
  testing::Test::RecordProperty("secondsToTheEnd", std::to_string(seconds));
  EXPECT_LE(taken, deployer::kChecksBound + 2s);
  EXPECT_GE(taken, deployer::kChecksBound / 2) << "the interrupt cut the checks short";
  EXPECT_EQ(l1.Mined(), test.Mined);
  const deployer::State state = workdir.State();
  EXPECT_TRUE(test.Recorded(state));
  EXPECT_FALSE(state.AppliedIntent);
  EXPECT_THAT(log.Text(), HasSubstr("failed to read a receipt again"));

  // The stage stands: a rerun sends only what came after it.
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

INSTANTIATE_TEST_SUITE_P(Of, HeldChecks, testing::ValuesIn(kHeldChecksCases),
                         testing::PrintToStringParamName());

// Ctrl-C while a stage waits for its last receipt, from a node that then answers nothing: the stage
// can't be recorded, so its receipts are not read again, and the run ends at once.
TEST(InterruptedStage, IsNotCheckedAgainAndEndsAtOnce) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  // The first ask for the receipt of the stage's last transaction comes with the interrupt.
  const auto last_hash = [&]() -> std::optional<std::string> {
    for (const deployer::RecordedTransaction& tx : workdir.State().Transactions) {
      if (tx.Nonce == kTessaranTxs - 1) {
        return ToLower(tx.Hash.Hex());
      }
    }
    return std::nullopt;
  };
  const LogCapture log;
  const auto [ended, taken] = ApplyInterrupted(l1, workdir, log, [&](const std::string& request) {
    if (!Contains(request, "eth_getTransactionReceipt")) {
      return false;
    }
    const std::optional<std::string> last = last_hash();
    return last && Contains(ToLower(request), *last);
  });

  EXPECT_THAT(ended, FailsWith(HasSubstr("interrupted: received SIGINT (Ctrl-C); what the stage "
                                         "sent is recorded, and apply finishes it")));
  EXPECT_LT(taken, deployer::kChecksBound / 4);
  EXPECT_THAT(log.Text(), Not(HasSubstr("failed to read a receipt again")));
  // Said once, not as a failure of each transaction that was still to be mined.
  EXPECT_THAT(log.Text(), Not(HasSubstr("transaction failed")));
  EXPECT_THAT(log.Text(), HasSubstr("the run was interrupted while transactions of the stage"));
  EXPECT_FALSE(workdir.State().TessaranDeployment);

  // What it sent stands: a rerun takes it up and sends the rest.
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

}  // namespace
}  // namespace cv::test
