#include <algorithm>
#include <array>
#include <mutex>

#include "base/file.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "script/addresses.h"
#include "support/log_capture.h"

// Copies of state.json taken at every request that the runs of a directory made of the node, put
// back once a later run finished: whatever the copy, a rerun pays nothing again, and ends with the
// documents of the chain that L1 holds for the directory.
namespace cv::test {
namespace {

using testing::HasSubstr;

constexpr uint64_t kEther = 1000000000000000000;

/// Passes each request on to L1, or to `node` before it, and keeps the state of `workdir` as it
/// stood when the request came, each content once, in the order first seen.
class CopyingProxy {
 public:
  CopyingProxy(const Workdir& workdir, const LiveChain& l1, const FaultyProxy& node)
      : workdir_(workdir),
        direct_(l1.HTTP(), Keeping()),
        through_("http://" + node.Host(), Keeping()),
        l1_(l1) {}

  /// Through the node.
  FaultyProxy& Proxy() { return through_; }

  /// Straight to L1, for a run that a test kills while it waits for blocks that the test mines.
  Variables Access() const { return l1_.Access("http://" + direct_.Host()); }

  /// What was kept, and the state as it stands now.
  std::vector<std::string> Copies() {
    Keep();
    const std::scoped_lock lock(mutex_);
    return copies_;
  }

 private:
  Fault Keeping() {
    return {.Mishap = Mishap::kHeld,
            .Method = std::string(kEveryMethod),
            .Times = Fault::kForGood,
            .Hold = [this](const std::string&) { Keep(); }};
  }

  void Keep() {
    const Result<std::string> text = ReadFile(workdir_ / "state.json");
    if (!text) {
      return;
    }
    const std::scoped_lock lock(mutex_);
    if (std::ranges::find(copies_, *text) == copies_.end()) {
      copies_.push_back(*text);
    }
  }

  const Workdir& workdir_;
  std::mutex mutex_;
  std::vector<std::string> copies_;
  FaultyProxy direct_;
  FaultyProxy through_;
  const LiveChain& l1_;
};

/// A work directory on a node of its own, reached through `node`, and the copies of its state.
struct Directory {
  explicit Directory(const Fault& fault = {.Times = 0}) : node(l1.HTTP(), fault) {}

  const LiveChain l1;
  const Workdir workdir;
  FaultyProxy node;
  CopyingProxy copier{workdir, l1, node};
};

std::string Told(const Status& status) {
  return status ? std::string("exit 0") : fmt::format("failed: {}", status.error().String());
}

/// Puts back each of `copies` once the directory's last run finished, and reruns `apply` through
/// `node`: each pays nothing, deploys no second chain, and ends with the finished run's documents.
/// A rerun that failed is followed by another, which tells whether the directory can still finish.
void ExpectEachCopyTakenUp(const LiveChain& l1, const Workdir& workdir, FaultyProxy& node,
                           const std::vector<std::string>& copies, std::string_view trial) {
  const uint64_t mined = l1.Mined();
  const uint64_t reverted = l1.Reverted();
  const std::string documents = Documents(workdir);
  for (size_t i = 0; i < copies.size(); ++i) {
    const std::string snapshot(l1.Call("evm_snapshot").Text());
    workdir.Write("state.json", copies[i]);
    const deployer::State copy = workdir.State();
    const std::string name =
        fmt::format("{}: copy {} of {}, {} recorded, {} chains, implementations {}", trial, i + 1,
                    copies.size(), copy.Transactions.size(), copy.Chains.size(),
                    copy.ImplementationsDeployment.has_value());
    SCOPED_TRACE(name);
    const LogCapture log;
    const Status rerun = ApplyThrough(node, l1, workdir, log);
    const uint64_t paid = l1.Mined() - mined;
    const bool same = rerun && Documents(workdir) == documents;
    std::string next;
    if (!rerun) {
      const LogCapture again;
      next = "; the next rerun: " + Told(ApplyThrough(node, l1, workdir, again));
    }
    fmt::print("TRIAL {}: {}; paid {} again, {} reverted, {} chains on L1, documents {}{}\n", name,
               Told(rerun), paid, l1.Reverted() - reverted, l1.ChainsDeployed(),
               same ? "the same" : "other or none", next);
    EXPECT_OK(rerun);
    EXPECT_EQ(paid, 0) << log.Text();
    EXPECT_EQ(l1.ChainsDeployed(), 1);
    EXPECT_TRUE(!rerun || same) << "the documents differ";
    l1.Call("evm_revert", snapshot);
  }
}

/// The account that a bundle pays by the name that its scripts hash.
Address Paid(std::string_view name) {
  const Hash hash = Keccak256(AsBytes(name));
  return BytesToAddress(ByteView(hash).last(sizeof(Address)));
}

/// A stage of a killed run that waits in the pool, of which a call reverts once mined, the cause
/// then gone.
struct Breakage {
  std::string_view Name;
  std::string Bundle;
  std::vector<uint64_t> Stages;  ///< How many transactions each stage sends.
  /// Breaks L1 under the stage; gives what mends it.
  std::function<std::function<void()>(const LiveChain&)> Break;
};

std::string Bundle(std::string_view name) {
  return Workdir::LocatorOf(ForgeDir(std::string(name)) / "forge-artifacts");
}

/// The bundle whose implementations stage pays an operator and a keeper once the manager is in
/// place.
constexpr std::array<uint64_t, 3> kLateStages = {kTessaranTxs, kImplementationsTxs + 2, 1};

std::function<std::function<void()>(const LiveChain&)> Refusing(std::string_view paid) {
  return [paid](const LiveChain& l1) -> std::function<void()> {
    l1.Call("anvil_setCode", Paid(paid), Reverter("not yet"));
    return [&l1, paid] { l1.Call("anvil_setCode", Paid(paid), "0x"); };
  };
}

Breakage OperatorsPayment() {
  return {"the operator's payment",
          Bundle("late_payments"),
          {kLateStages.begin(), kLateStages.end()},
          Refusing("an operator")};
}

Breakage DeterministicDeployer() {
  return {"the deterministic deployer",
          Workdir::ExampleLocator(),
          {kTessaranTxs, kImplementationsTxs, 1},
          [](const LiveChain& l1) -> std::function<void()> {
            const std::string code(
                l1.Call("eth_getCode", script::DeterministicDeployerAddress, "latest").Text());
            l1.Call("anvil_setCode", script::DeterministicDeployerAddress, Reverter("not now"));
            return [&l1, code] {
              l1.Call("anvil_setCode", script::DeterministicDeployerAddress, code);
            };
          }};
}

/// Has a rerun finish through `copier`; where `held`, one before it is killed once the node holds
/// so many of its transactions.
void FinishAfterAKilledRerun(const LiveChain& l1, const Workdir& workdir, CopyingProxy& copier,
                             int held) {
  if (held > 0) {
    WatchedApply rerun(workdir, copier.Access());
    for (int line = 0; line < held; ++line) {
      ASSERT_TRUE(rerun.AwaitHeld());
    }
    rerun.Signal(SIGKILL);
    (void)rerun.Wait();
  }
  const LogCapture log;
  ASSERT_OK(ApplyThrough(copier.Proxy(), l1, workdir, log));
}

/// Kills a run of `workdir` where `broken` has its stage revert, through `copier`, and has a rerun
/// finish through it; where `held`, a first rerun is killed once the node holds so many of its
/// transactions.
void BreakAndFinish(const LiveChain& l1, const Workdir& workdir, CopyingProxy& copier,
                    const Breakage& broken, int held = 0) {
  l1.Init(workdir, "901", broken.Bundle);
  KillWhileInThePool(l1, workdir, 1, broken.Stages, copier.Access());
  const std::function<void()> mend = broken.Break(l1);
  l1.Call("anvil_mine", "0x1");
  mend();
  l1.Call("evm_setAutomine", true);
  ASSERT_GT(l1.Reverted(), 0);
  FinishAfterAKilledRerun(l1, workdir, copier, held);
}

/// Kills a run of `workdir` through `copier` where the key takes `nonce` of the stage that waits,
/// and has a rerun finish through it, after one killed once the node holds `held` of its
/// transactions, if any.
void TakeAndFinish(const LiveChain& l1, const Workdir& workdir, CopyingProxy& copier,
                   uint64_t nonce, bool cancel, int held = 0) {
  l1.Init(workdir, "901");
  KillWhereTheKeyTakesANonce(l1, workdir, nonce, cancel, nonce < kTessaranTxs ? 0 : 1,
                             copier.Access());
  FinishAfterAKilledRerun(l1, workdir, copier, held);
}

/// A nonce of a killed run that the key took: by a transfer of nothing to the account where
/// `Cancel`, as a wallet cancels, else by one of a wei to another, as another sender's.
struct Taken {
  uint64_t Nonce;
  bool Cancel;
};

std::string NameOf(const Taken& taken) {
  return fmt::format("{} at {}", taken.Cancel ? "a cancel" : "another sender", taken.Nonce);
}

/// The first of `copies` that records `count` transactions; `workdir` is left as it was.
std::string CopyRecording(const Workdir& workdir, const std::vector<std::string>& copies,
                          size_t count) {
  const std::string now = workdir.Read("state.json");
  std::string found;
  for (const std::string& copy : copies) {
    workdir.Write("state.json", copy);
    if (workdir.State().Transactions.size() == count) {
      found = copy;
      break;
    }
  }
  workdir.Write("state.json", now);
  EXPECT_FALSE(found.empty()) << "no copy records " << count;
  return found;
}

// A copy of the state from before the rerun that made a reverted call again, put back once that
// rerun finished: the one that `init` wrote, one from within the stage that the killed run sent,
// and the killed run's last. The next rerun pays nobody twice, makes nothing again, and ends with
// the finished rerun's documents.
TEST(LiveCopy, PaysNothingAgainAfterACopyFromBeforeTheRerunOfARevertedCall) {
  const struct {
    Breakage Broken;
    size_t Recorded;  ///< How many transactions the copy records.
  } cases[] = {{OperatorsPayment(), 0},
               {OperatorsPayment(), kTessaranTxs + 2},
               {DeterministicDeployer(), kTessaranTxs + kImplementationsTxs}};
  for (const auto& [broken, recorded] : cases) {
    const std::string trial = fmt::format("{}, a copy of {}", broken.Name, recorded);
    SCOPED_TRACE(trial);
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    BreakAndFinish(l1, workdir, copier, broken);
    const std::string copy = CopyRecording(workdir, copier.Copies(), recorded);
    ExpectEachCopyTakenUp(l1, workdir, node, {copy}, trial);
    if (broken.Bundle == Bundle("late_payments")) {
      workdir.Write("state.json", copy);
      const LogCapture log;
      (void)ApplyThrough(node, l1, workdir, log);
      for (const std::string_view paid : {"an operator", "a keeper"}) {
        EXPECT_EQ(std::string(l1.Call("eth_getBalance", Paid(paid), "latest").Text()),
                  "0xde0b6b3a7640000")
            << paid << " is paid once";
      }
    }
  }
}

// A copy of the state from before the rerun that finished a stage of which the key took a nonce,
// put back once that rerun finished: the one that `init` wrote, one from within the killed run's
// stage, and one that the rerun wrote as it settled the nonces. The next rerun takes up what that
// rerun did, makes nothing again, and ends with its documents.
TEST(LiveCopy, PaysNothingAgainAfterACopyFromBeforeTheRerunOfATakenNonce) {
  const struct {
    Taken By;
    size_t Recorded;
  } cases[] = {{{3, false}, 2},
               {{5, true}, 4},
               {{20, false}, 0},
               {{20, false}, kTessaranTxs + kImplementationsTxs - 2},
               {{9, false}, kTessaranTxs + kImplementationsTxs + 2},
               {{12, true}, kTessaranTxs + kImplementationsTxs + 2}};
  for (const auto& [taken, recorded] : cases) {
    const std::string trial = fmt::format("{}, a copy of {}", NameOf(taken), recorded);
    SCOPED_TRACE(trial);
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    TakeAndFinish(l1, workdir, copier, taken.Nonce, taken.Cancel);
    ExpectEachCopyTakenUp(l1, workdir, node, {CopyRecording(workdir, copier.Copies(), recorded)},
                          trial);
  }
}

// A run is killed while its first stage waits in the pool. While it is down, the key's holder pays
// the operator the ether that the next stage pays it, a transaction that the record doesn't hold
// and no run of the directory made. The plain rerun still makes the stage's own payment: the
// operator holds both.
TEST(LiveCopy, MakesTheStagesPaymentThoughTheKeyPaidTheSameBeforeTheRerun) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Bundle("late_payments"));
  KillWhileInThePool(l1, workdir, 0, {kLateStages.begin(), kLateStages.end()});
  l1.Call("evm_setAutomine", true);
  l1.Call("anvil_mine", "0x1");
  ASSERT_EQ(l1.Mined(), kTessaranTxs);
  l1.Call("eth_sendTransactionSync",
          eth::CallMsg{.From = l1.Deployer(), .To = Paid("an operator"), .Value = BigInt(kEther)});
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(std::string(l1.Call("eth_getBalance", Paid("an operator"), "latest").Text()),
            "0x1bc16d674ec80000")
      << "the operator holds the key's payment and the stage's";
  EXPECT_EQ(l1.Mined(), kTessaranTxs + 1 + kLateStages[1] + kLateStages[2]);
  EXPECT_EQ(l1.Reverted(), 0);
}

// Another sender takes nonce 3 of a killed run's first stage, and a rerun, which makes the stage
// anew after the account's count, is killed while the stage waits too, and another sender takes
// its fourth nonce. A plain rerun finishes the stage anew, and nothing of ours reverts: what ran
// on the second failure is not taken up.
TEST(LiveCopy, FinishesAStageOfWhichAnotherSenderTookANonceInEachOfTwoRuns) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  for (const uint64_t nonce : {uint64_t{3}, kTessaranTxs + 3}) {
    KillWhileInThePool(l1, workdir, 0, {kTessaranTxs});
    TakeTheNonceAndMine(l1, nonce, false);
    ASSERT_EQ(l1.Mined(), nonce - 3 + kTessaranTxs);
  }
  const Outcome third = workdir.Run({"apply"}, l1.Access());
  ASSERT_EQ(third.ExitStatus, 0) << third.Err;
  EXPECT_EQ(l1.Mined(), 2 * kTessaranTxs + kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

}  // namespace
}  // namespace cv::test
