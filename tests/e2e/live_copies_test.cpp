#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>

#include "base/file.h"
#include "base/hex.h"
#include "base/json/value.h"
#include "chain/signer.h"
#include "chain/transaction.h"
#include "crypto/contract_address.h"
#include "deployer/l1_reader.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "script/addresses.h"
#include "support/log_capture.h"
#include "support/matchers.h"
#include "support/temp_dir.h"

// Copies of state.json taken at every request that the runs of a directory made of the node, put
// back once a later run finished: whatever the copy, a rerun pays nothing again, and ends with the
// documents of the chain that L1 holds for the directory.
namespace cv::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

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

/// The documents that `inspect` prints of each chain of `ids`, but for the hash and the number of
/// each chain's start block: a run chooses it as the node's head, so a copy that lacks it chooses
/// another.
std::string DocumentsOf(const Workdir& workdir, const std::vector<std::string>& ids) {
  std::vector<std::string> starts;
  for (const deployer::ChainState& chain : workdir.State().Chains) {
    if (chain.StartBlock) {
      starts.push_back(Must(chain.StartBlock->Hash()).Hex());
    }
  }
  std::string documents;
  for (const std::string& id : ids) {
    for (const std::string_view document : {"genesis", "rollup", "l1"}) {
      bool after_start = false;
      const std::string printed = workdir.Output({"inspect", std::string(document), id});
      for (const std::string_view line : Split(printed, "\n")) {
        const bool start = std::ranges::any_of(
            starts, [&](const std::string& hash) { return Contains(line, hash); });
        if (!start && !(after_start && Contains(line, R"("number":)"))) {
          documents += fmt::format("{}\n", line);
        }
        after_start = start;
      }
    }
  }
  return documents;
}

/// How many times `part` is in `text`.
size_t Count(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

/// The addresses of every contract that the state records, which the start block doesn't change.
struct Made {
  std::optional<deployer::TessaranDeployment> Tessaran;
  std::optional<deployer::ImplementationsDeployment> Implementations;
  std::vector<deployer::ChainDeployment> Chains;

  explicit Made(const deployer::State& state)
      : Tessaran(state.TessaranDeployment), Implementations(state.ImplementationsDeployment) {
    for (const deployer::ChainState& chain : state.Chains) {
      Chains.push_back(chain);
    }
  }
  bool operator==(const Made&) const = default;
};

/// The lines of `got` that `want` lacks, for a message.
std::string LinesNotIn(const std::string& got, const std::string& want) {
  std::string lines;
  for (const std::string_view line : Split(got, "\n")) {
    if (!Contains(want, line)) {
      lines += fmt::format("\n  {}", line);
    }
  }
  return lines;
}

std::string Told(const Status& status) {
  return status ? std::string("exit 0") : fmt::format("failed: {}", status.error().String());
}

/// Puts back each of `copies` once the directory's last run finished, and reruns `apply` through
/// `node`: each pays nothing, deploys no second chain, and ends with the finished run's documents,
/// or its contracts where the copy lacks a start block; where `refusal` is given, a rerun may
/// instead fail with it, having sent nothing.
/// A rerun that failed is followed by another, which tells whether the directory can still finish.
void ExpectEachCopyTakenUp(const LiveChain& l1, const Workdir& workdir, FaultyProxy& node,
                           const std::vector<std::string>& copies, std::string_view trial,
                           const std::vector<std::string>& ids = {"901"},
                           std::string_view refusal = {}) {
  const uint64_t mined = l1.Mined();
  const uint64_t reverted = l1.Reverted();
  const size_t chains = l1.ChainsDeployed();
  const std::string documents = DocumentsOf(workdir, ids);
  const Made made(workdir.State());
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
    const auto began = std::chrono::steady_clock::now();
    const Status rerun = ApplyThrough(node, l1, workdir, log);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    const uint64_t paid = l1.Mined() - mined;
    // A copy that lacks a chain's start block chooses it at the node's head, as each run of the
    // stage does: where L1 moved on since, the documents name a later block, and the contracts
    // are what stays the same.
    const bool starts = std::ranges::count_if(copy.Chains, [](const deployer::ChainState& chain) {
                          return chain.StartBlock.has_value();
                        }) == static_cast<std::ptrdiff_t>(ids.size());
    const bool same =
        rerun && (starts ? DocumentsOf(workdir, ids) == documents : Made(workdir.State()) == made);
    std::string next;
    if (!rerun) {
      const LogCapture again;
      next = "; the next rerun: " + Told(ApplyThrough(node, l1, workdir, again));
    }
    fmt::print(
        "TRIAL {}: {}; paid {} again, {} reverted, {} chains on L1, documents {}{}; {} stages "
        "planned, {} plans with several places, {} ms\n",
        name, Told(rerun), paid, l1.Reverted() - reverted, l1.ChainsDeployed(),
        same ? "the same" : "other or none", next, Count(log.Text(), "planning stage"),
        Count(log.Text(), "the plan is tried with each"), took.count());
    if (refusal.empty() || rerun) {
      EXPECT_OK(rerun);
    } else {
      EXPECT_THAT(rerun.error().String(), HasSubstr(refusal));
    }
    EXPECT_EQ(paid, 0) << log.Text();
    EXPECT_EQ(l1.ChainsDeployed(), chains);
    EXPECT_TRUE(!rerun || same) << "the documents differ:"
                                << LinesNotIn(DocumentsOf(workdir, ids), documents)
                                << "\nlacking:" << LinesNotIn(documents, DocumentsOf(workdir, ids));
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

/// Kills a run of `workdir` where `broken` has its stage revert, through `copier`.
void BreakInThePool(const LiveChain& l1, const Workdir& workdir, CopyingProxy& copier,
                    const Breakage& broken) {
  l1.Init(workdir, "901", broken.Bundle);
  KillWhileInThePool(l1, workdir, 1, broken.Stages, copier.Access());
  const std::function<void()> mend = broken.Break(l1);
  l1.Call("anvil_mine", "0x1");
  mend();
  l1.Call("evm_setAutomine", true);
}

/// The same, and has a rerun finish through `copier`; where `held`, a first rerun is killed once
/// the node holds so many of its transactions.
void BreakAndFinish(const LiveChain& l1, const Workdir& workdir, CopyingProxy& copier,
                    const Breakage& broken, int held = 0) {
  BreakInThePool(l1, workdir, copier, broken);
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

// Copies of the state taken at every request of an undisturbed run that deploys two chains, put
// back once it finished: those from between the two chains' deploys among them.
TEST(LiveCopy, PaysNothingAgainAfterACopyOfARunOfTwoChains) {
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  l1.Init(workdir, "901,902");
  const LogCapture log;
  ASSERT_OK(ApplyThrough(copier.Proxy(), l1, workdir, log));
  ASSERT_EQ(l1.ChainsDeployed(), 2);
  ExpectEachCopyTakenUp(l1, workdir, node, copier.Copies(), "two chains", {"901", "902"});
}

/// The nonce of the transaction that a request to send one carries, if it is one of the deployer's
/// on `l1`: not one that a run sends from an account that holds nothing, to learn what the node
/// takes.
std::optional<uint64_t> NonceSent(const LiveChain& l1, const std::string& request) {
  if (!Contains(request, "eth_sendRawTransaction")) {
    return std::nullopt;
  }
  const json::Value body = Must(json::Parse(request));
  chain::Transaction tx;
  EXPECT_OK(tx.UnmarshalBinary(FromHex(body["params"].At(0).Text())));
  const Result<Address> sender = chain::Sender(chain::LatestSignerForChainID(tx.ChainId()), tx);
  if (!sender || *sender != l1.Deployer()) {
    return std::nullopt;
  }
  return tx.Nonce();
}

/// What mends L1 where a reverting proxy broke it, if anything does: it runs once, and at the
/// latest as it goes, which a proxy that holds it declares before itself, so that its thread has
/// stopped by then.
class Mend {
 public:
  Mend() = default;
  ~Mend() { Run(); }
  Mend(const Mend&) = delete;
  Mend& operator=(const Mend&) = delete;

  void Hold(std::function<void()> mend) { mend_ = std::move(mend); }
  bool Holds() const { return static_cast<bool>(mend_); }
  bool Ran() const { return ran_; }

  void Run() {
    if (mend_) {
      std::exchange(mend_, nullptr)();
      ran_ = true;
    }
  }

 private:
  std::function<void()> mend_;
  bool ran_ = false;
};

/// A proxy before `next`, on a node that mines each send at once, under which what a run sends
/// once the plan is made is mined on an L1 that `broken` breaks anew for each send, until one of
/// them reverts: what is sent after it is mined on L1 as mended. Each send is judged once the node
/// has mined those before it, which a node may do after it answered their sends.
class RevertingOnce {
 public:
  RevertingOnce(const LiveChain& l1, const FaultyProxy& next, const Breakage& broken)
      : l1_(l1),
        before_(l1.Reverted()),
        proxy_("http://" + next.Host(),
               {.Mishap = Mishap::kHeld,
                .Method = "eth_sendRawTransaction",
                .Times = Fault::kForGood,
                .Hold = [this, &broken](const std::string& request) { Hold(broken, request); }}) {}

  FaultyProxy& Proxy() { return proxy_; }

 private:
  void Hold(const Breakage& broken, const std::string& request) {
    const std::optional<uint64_t> nonce = NonceSent(l1_, request);
    if (done_ || !nonce) {
      return;
    }
    l1_.AwaitMined(*nonce);
    mend_.Run();
    done_ = l1_.Reverted() > before_;
    if (!done_) {
      mend_.Hold(broken.Break(l1_));
    }
  }

  const LiveChain& l1_;
  const uint64_t before_;
  Mend mend_;
  bool done_ = false;
  FaultyProxy proxy_;
};

/// A proxy before `next`, on a node that mines each send at once, under which the transactions
/// that a run sends at the nonces from `from` up to `to` revert: `broken` breaks L1 as the one at
/// `from` passes, and the mend that it gives runs as the one at `to` passes, once the node has
/// mined those before it, or else as the proxy goes.
class RevertingSends {
 public:
  RevertingSends(const LiveChain& l1, const FaultyProxy& next, const Breakage& broken,
                 uint64_t from, uint64_t to)
      : proxy_("http://" + next.Host(),
               {.Mishap = Mishap::kHeld,
                .Method = "eth_sendRawTransaction",
                .Times = Fault::kForGood,
                .Hold = [this, &l1, &broken, from, to](const std::string& request) {
                  const std::optional<uint64_t> nonce = NonceSent(l1, request);
                  if (nonce == from && !mend_.Ran() && !mend_.Holds()) {
                    l1.AwaitMined(from);
                    mend_.Hold(broken.Break(l1));
                  }
                  if (nonce == to) {
                    l1.AwaitMined(to);
                    mend_.Run();
                  }
                }}) {}

  FaultyProxy& Proxy() { return proxy_; }

 private:
  Mend mend_;
  FaultyProxy proxy_;
};

// A stage whose call reverts in the killed run and again in the rerun, each time for a cause that
// then went away, finished by the next rerun: copies from each of the three runs, put back.
TEST(LiveCopy, PaysNothingAgainAfterACopyOfAStageThatRevertedTwice) {
  const Breakage broken = OperatorsPayment();
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  BreakInThePool(l1, workdir, copier, broken);
  ASSERT_EQ(l1.Reverted(), 1);
  {
    RevertingOnce reverting(l1, copier.Proxy(), broken);
    const LogCapture log;
    EXPECT_FALSE(ApplyThrough(reverting.Proxy(), l1, workdir, log));
  }
  ASSERT_EQ(l1.Reverted(), 2);
  const LogCapture log;
  ASSERT_OK(ApplyThrough(copier.Proxy(), l1, workdir, log));
  fmt::print("TRIAL reverted twice: finished with {} mined, {} reverted\n", l1.Mined(),
             l1.Reverted());
  ExpectEachCopyTakenUp(l1, workdir, node, copier.Copies(), "reverted twice");
}

/// Leaves `directory` as a killed run left it: one whose stage reverted, or of which the key took
/// a nonce.
struct Stopped {
  std::string_view Name;
  std::function<void(Directory&)> Stop;
};

Stopped RevertedPayment() {
  return {"a reverted payment", [](Directory& directory) {
            BreakInThePool(directory.l1, directory.workdir, directory.copier, OperatorsPayment());
          }};
}

Stopped Undisturbed() {
  return {"an undisturbed run",
          [](Directory& directory) { directory.l1.Init(directory.workdir, "901"); }};
}

Stopped TakenBy(Taken taken) {
  return {taken.Cancel ? "a cancel" : "another sender", [taken](Directory& directory) {
            auto& [l1, workdir, node, copier] = directory;
            l1.Init(workdir, "901");
            KillWhereTheKeyTakesANonce(l1, workdir, taken.Nonce, taken.Cancel,
                                       taken.Nonce < kTessaranTxs ? 0 : 1, copier.Access());
          }};
}

/// Has a rerun finish from the state that `directory`'s runs left, through its node or `through`,
/// then puts L1 and the state back as they were: what the rerun paid, and what it made.
std::pair<uint64_t, Made> EndFromTheLastState(Directory& directory,
                                              FaultyProxy* through = nullptr) {
  auto& [l1, workdir, node, copier] = directory;
  const std::string last = workdir.Read("state.json");
  const uint64_t mined = l1.Mined();
  const std::string snapshot(l1.Call("evm_snapshot").Text());
  const LogCapture log;
  EXPECT_OK(ApplyThrough(through != nullptr ? *through : node, l1, workdir, log));
  std::pair<uint64_t, Made> ended(l1.Mined() - mined, Made(workdir.State()));
  l1.Call("evm_revert", snapshot);
  workdir.Write("state.json", last);
  return ended;
}

/// Has a rerun finish from the state that `directory`'s runs left, and then, from the same L1, one
/// from each of the copies of the state that its copier took: each makes what the first made, and
/// pays as much; where `unsalted`, a copy that records nothing deploys anew, as a new directory on
/// the key does. Where `only` names copies, those alone are put back.
void ExpectEachCopyEndsAsTheLastState(Directory& directory, std::string_view trial, bool unsalted,
                                      const std::vector<std::string>& only = {}) {
  auto& [l1, workdir, node, copier] = directory;
  const std::vector<std::string> copies = only.empty() ? copier.Copies() : only;
  const std::string last = workdir.Read("state.json");
  const uint64_t mined = l1.Mined();
  const auto [finished, made] = EndFromTheLastState(directory);
  for (size_t i = 0; i < copies.size(); ++i) {
    workdir.Write("state.json", copies[i]);
    const std::string again(l1.Call("evm_snapshot").Text());
    const std::string name = fmt::format("{}: copy {} of {}, {} recorded", trial, i + 1,
                                         copies.size(), workdir.State().Transactions.size());
    SCOPED_TRACE(name);
    const LogCapture log;
    const bool anew = unsalted && workdir.State().Transactions.empty();
    const Status rerun = ApplyThrough(node, l1, workdir, log);
    const uint64_t paid = l1.Mined() - mined;
    const bool same = rerun && Made(workdir.State()) == made;
    std::string next;
    if (!rerun) {
      const LogCapture then;
      next = "; the next rerun: " + Told(ApplyThrough(node, l1, workdir, then));
    }
    fmt::print("TRIAL {}: {}; paid {} against {}, {} chains, contracts {}{}\n", name, Told(rerun),
               paid, finished, l1.ChainsDeployed(), same ? "the same" : "other or none", next);
    EXPECT_OK(rerun);
    EXPECT_EQ(paid, anew ? kOneChainTxs : finished) << log.Text();
    EXPECT_EQ(l1.ChainsDeployed(), 1);
    EXPECT_TRUE(!rerun || same || anew) << "other contracts";
    if (anew) {
      l1.ExpectTrue(workdir.State());
    }
    l1.Call("evm_revert", again);
  }
  workdir.Write("state.json", last);
}

// A stage whose call reverts in the killed run and again in the rerun, each time for a cause that
// then went away; each copy of the state from either run, put back before the next rerun, ends as
// the rerun from the last state ends. The operator's payment reverts in each run, or each of the
// stage's CREATE2s does: those with the directory's salt tell that a copy which records nothing is
// not a new directory's.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterACopyOfAStageThatRevertedInTwoRuns) {
  constexpr uint64_t kCreate2s = 11;
  const struct {
    Breakage Broken;
    uint64_t Reverting;  ///< So many of the rerun's first sends revert; none: the first that does.
  } cases[] = {{OperatorsPayment(), 0}, {DeterministicDeployer(), kCreate2s}};
  for (const auto& [broken, reverting] : cases) {
    SCOPED_TRACE(broken.Name);
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    BreakInThePool(l1, workdir, copier, broken);
    const uint64_t first = l1.Reverted();
    ASSERT_GT(first, 0);
    const LogCapture log;
    if (reverting == 0) {
      RevertingOnce once(l1, copier.Proxy(), broken);
      EXPECT_FALSE(ApplyThrough(once.Proxy(), l1, workdir, log));
    } else {
      RevertingSends sends(l1, copier.Proxy(), broken, l1.Mined(), l1.Mined() + reverting);
      EXPECT_FALSE(ApplyThrough(sends.Proxy(), l1, workdir, log));
    }
    ASSERT_EQ(l1.Reverted(), first + std::max<uint64_t>(reverting, 1));
    ExpectEachCopyEndsAsTheLastState(directory, broken.Name, false);
  }
}

// Copies of the state of a run whose stage failed on L1, each put back before any rerun: the rerun
// makes what a rerun from the failed run's last state makes, and pays as much. The operator's
// payment reverts and the keeper's, the stage's last, succeeds: a copy written before the stage
// signed one of them or both pays the operator again and the keeper not. Where each CREATE2 of the
// stage reverted, what a copy lacks ran on that failure, and a copy that records nothing is not a
// new directory's: the account tried the directory's salt.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterACopyFromWithinAStageThatFailed) {
  const Stopped reverted_create2 = {
      "the deterministic deployer's revert", [](Directory& directory) {
        BreakInThePool(directory.l1, directory.workdir, directory.copier, DeterministicDeployer());
      }};
  for (const Stopped& first : {RevertedPayment(), reverted_create2}) {
    SCOPED_TRACE(first.Name);
    Directory directory;
    first.Stop(directory);
    ExpectEachCopyEndsAsTheLastState(directory, first.Name, false);
  }
}

// A run whose implementations stage failed as each of its CREATE2s reverted, on a key that sent a
// transfer of its own before the directory's first transaction: the state that `init` wrote, put
// back, is not a new directory's, as the account tried the directory's salt, so the stages take up
// what the failed run made after that transfer, as they do on a key that sent nothing before, and
// make the first stage, which L1 holds, not again.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterTheInitCopyOfAStageWhoseCreate2sRevertedOnAUsedKey) {
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  l1.Call("eth_sendTransactionSync", eth::CallMsg{.From = l1.Deployer(), .To = l1.Deployer()});
  BreakInThePool(l1, workdir, copier, DeterministicDeployer());
  const std::string from_init = copier.Copies().front();
  const std::string last = workdir.Read("state.json");
  workdir.Write("state.json", from_init);
  ASSERT_TRUE(workdir.State().Transactions.empty());
  ASSERT_FALSE(workdir.State().Create2Salt.IsZero());
  workdir.Write("state.json", last);
  ExpectEachCopyEndsAsTheLastState(directory, "a used key's init copy", false, {from_init});
}

// A run killed while its implementations stage waits in the pool, on a key that another directory
// with the same bundle and a salt of its own deployed from before; the stage's CREATE2s revert, or
// are mined. What the other directory made is no run of this one: the state that `init` wrote, put
// back, ends as the last state ends, with the same contracts and as many transactions, and takes
// up none of the other directory's.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterTheInitCopyOnAKeyThatAnotherDirectoryDeployedFrom) {
  for (const bool reverted : {true, false}) {
    SCOPED_TRACE(reverted ? "its CREATE2s reverted" : "its CREATE2s mined");
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    const Workdir other;
    l1.Init(other, "901");
    other.Edit("state.json", "0x5a17", "0x5a18");
    other.Output({"apply"}, l1.Access());
    if (reverted) {
      BreakInThePool(l1, workdir, copier, DeterministicDeployer());
    } else {
      l1.Init(workdir, "901");
      KillWhileInThePool(l1, workdir, 1, {kTessaranTxs, kImplementationsTxs, 1}, copier.Access());
      l1.Call("anvil_mine", "0x1");
      l1.Call("evm_setAutomine", true);
    }
    const std::string from_init = copier.Copies().front();
    const uint64_t mined = l1.Mined();
    const auto [paid_from_last, made] = EndFromTheLastState(directory);
    ASSERT_FALSE(made.Tessaran == other.State().TessaranDeployment);
    workdir.Write("state.json", from_init);
    ASSERT_TRUE(workdir.State().Transactions.empty());
    const LogCapture log;
    EXPECT_OK(ApplyThrough(node, l1, workdir, log));
    EXPECT_EQ(l1.Mined() - mined, paid_from_last);
    EXPECT_TRUE(Made(workdir.State()) == made) << "other contracts";
    EXPECT_FALSE(workdir.State().TessaranDeployment == other.State().TessaranDeployment)
        << "took up the other directory's first stage";
  }
}

/// What has the manager's proxy, the implementations stage's plain creation, revert every call.
Breakage ManagersProxy() {
  return {"the manager's proxy",
          Workdir::ExampleLocator(),
          {kTessaranTxs, kImplementationsTxs, 1},
          [](const LiveChain& l1) -> std::function<void()> {
            const Address proxy = crypto::CreateAddress(l1.Deployer(), kTessaranTxs + 11);
            const std::string code(l1.Call("eth_getCode", proxy, "latest").Text());
            l1.Call("anvil_setCode", proxy, Reverter("not now"));
            return [&l1, proxy, code] { l1.Call("anvil_setCode", proxy, code); };
          }};
}

/// Runs `apply` on `directory` until it fails, where the node mines each send at once and what it
/// sends from `from` up to `to` reverts under `broken`.
void FailWhereSendsRevert(Directory& directory, const Breakage& broken, uint64_t from,
                          uint64_t to) {
  auto& [l1, workdir, node, copier] = directory;
  l1.Call("evm_setAutomine", true);
  RevertingSends reverting(l1, copier.Proxy(), broken, from, to);
  const LogCapture log;
  ASSERT_FALSE(ApplyThrough(reverting.Proxy(), l1, workdir, log));
}

/// What a run's sends meet: `Broken` breaks L1 as the one at nonce `From` passes, and mends it as
/// the one at `To` does (`RevertingSends`).
struct RevertingRange {
  Breakage Broken;
  uint64_t From, To;
};

// Copies of the state of a run whose implementations stage failed on L1 over several blocks, each
// put back before any rerun: the node mines each send at once, and what the stage sends at some of
// its nonces reverts, while the rest of the stage goes through. Each copy ends as the failed run's
// last state ends. The first of the stage's CREATE2s revert, and the manager's proxy after them
// goes through. Or the proxy's first call reverts, and the call after it, which hands the proxy to
// its admin, goes through: what the stage made before is made anew, as the last state has it.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterACopyFromWithinAStageThatFailedOverSeveralBlocks) {
  for (const auto& [broken, from, to] :
       {RevertingRange{DeterministicDeployer(), kTessaranTxs, kTessaranTxs + 4},
        RevertingRange{ManagersProxy(), kTessaranTxs + 12, kTessaranTxs + 13}}) {
    SCOPED_TRACE(broken.Name);
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    l1.Init(workdir, "901");
    FailWhereSendsRevert(directory, broken, from, to);
    ASSERT_EQ(l1.Mined(), kOneChainTxs - 1);
    ASSERT_EQ(l1.Reverted(), to - from);
    ExpectEachCopyEndsAsTheLastState(directory, broken.Name, false);
  }
}

// A copy from the start of the stage whose proxy's first call reverted, and whose hand-over of the
// proxy to its admin went through after it, put back: through a node that never answers a replay,
// what the stage keeps can't be told, so the rerun sends nothing and says why; the next rerun,
// through a node that answers, ends as the last state ends.
TEST(LiveCopy, SendsNothingWhereTheReplayThatTellsWhatACopysStageKeepsIsNeverAnswered) {
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  l1.Init(workdir, "901");
  FailWhereSendsRevert(directory, ManagersProxy(), kTessaranTxs + 12, kTessaranTxs + 13);
  workdir.Write("state.json", CopyRecording(workdir, copier.Copies(), kTessaranTxs));
  const uint64_t mined = l1.Mined();
  FaultyProxy hanging(
      l1.HTTP(),
      {.Mishap = Mishap::kHTTPError, .Method = "debug_traceTransaction", .Times = Fault::kForGood});
  const LogCapture log;
  const Status rerun = ApplyThrough(hanging, l1, workdir, log);
  ASSERT_FALSE(rerun);
  EXPECT_THAT(rerun.error().String(),
              HasSubstr("the node gave no answer to the replay of the account's transaction at "
                        "nonce 21, past all that the record holds, which tells whether what stage "
                        "deploy-implementations made before what failed is kept"));
  EXPECT_EQ(l1.Mined(), mined);
  const LogCapture then;
  ASSERT_OK(ApplyThrough(node, l1, workdir, then));
  EXPECT_EQ(l1.ChainsDeployed(), 1);
  EXPECT_EQ(l1.Reverted(), 1);
  EXPECT_EQ(l1.Mined(), mined + 4);
}

// The same through a node that doesn't replay mined transactions: one CREATE2 of the
// implementations stage reverts, the first of the stage or one in its middle, and the rest of the
// stage goes through. A copy that records what reverted and some of what followed, put back, ends
// as the failed run's last state ends through that node: the CREATE2s with the directory's salt
// that L1 shows past it are what the stage makes there.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterACopyFromWithinAStageThatFailedOnANodeThatDoesntReplay) {
  for (const uint64_t reverted : {kTessaranTxs, kTessaranTxs + 5}) {
    const std::string trial = fmt::format("the CREATE2 at {} reverted", reverted);
    SCOPED_TRACE(trial);
    Directory directory(kNoReplay);
    auto& [l1, workdir, node, copier] = directory;
    l1.Init(workdir, "901");
    FailWhereSendsRevert(directory, DeterministicDeployer(), reverted, reverted + 1);
    ASSERT_EQ(l1.Mined(), kOneChainTxs - 1);
    ASSERT_EQ(l1.Reverted(), 1);
    ExpectEachCopyEndsAsTheLastState(directory, trial, false);
  }
}

/// What has the manager's proxy that `workdir`'s state records revert every call, once it records
/// one.
Breakage RecordedManager(const Workdir& workdir) {
  return {"the manager",
          Workdir::ExampleLocator(),
          {kTessaranTxs, kImplementationsTxs, 1},
          [&workdir](const LiveChain& l1) -> std::function<void()> {
            const deployer::State state = workdir.State();
            if (!state.ImplementationsDeployment) {
              return [] {};
            }
            const Address manager = state.ImplementationsDeployment->CvcmProxyAddress;
            const std::string code(l1.Call("eth_getCode", manager, "latest").Text());
            l1.Call("anvil_setCode", manager, Reverter("no chains now"));
            return [&l1, manager, code] { l1.Call("anvil_setCode", manager, code); };
          }};
}

// A run whose implementations stage failed on L1 over several blocks, as the first CREATE2s of the
// stage reverted, and a rerun that made them and the manager's proxy anew, and then failed in the
// chain's deploy, which reverted for a cause then gone. Each copy of either run's state, put back
// before any further rerun, ends as the last state ends: the chain is the one of the manager that
// the rerun made.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterACopyOfARunThatFailedInTwoStagesInARow) {
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  l1.Init(workdir, "901");
  l1.Call("evm_setAutomine", true);
  {
    const Breakage broken = DeterministicDeployer();
    RevertingSends reverting(l1, copier.Proxy(), broken, kTessaranTxs, kTessaranTxs + 4);
    const LogCapture log;
    ASSERT_FALSE(ApplyThrough(reverting.Proxy(), l1, workdir, log));
  }
  ASSERT_EQ(l1.Reverted(), 4);
  {
    const Breakage broken = RecordedManager(workdir);
    RevertingOnce reverting(l1, copier.Proxy(), broken);
    const LogCapture log;
    ASSERT_FALSE(ApplyThrough(reverting.Proxy(), l1, workdir, log));
  }
  ASSERT_EQ(l1.Reverted(), 5);
  ASSERT_FALSE(workdir.State().ImplementationsDeployment->CvcmProxyAddress ==
               crypto::CreateAddress(l1.Deployer(), kTessaranTxs + 11));
  ExpectEachCopyEndsAsTheLastState(directory, "failed in two stages", false);
}

/// What has the deterministic deployer and the manager's proxy revert: the plain creation of the
/// proxy finds its address taken, and every call to it reverts.
Breakage DeployerAndProxy() {
  return {"the deterministic deployer and the manager's proxy",
          Workdir::ExampleLocator(),
          {kTessaranTxs, kImplementationsTxs, 1},
          [](const LiveChain& l1) -> std::function<void()> {
            const std::function<void()> deployer = DeterministicDeployer().Break(l1);
            const std::function<void()> proxy = ManagersProxy().Break(l1);
            return [deployer, proxy] {
              deployer();
              proxy();
            };
          }};
}

// A run whose implementations stage failed on L1 over several blocks, and a rerun that made the
// first CREATE2 that reverted anew, which reverted again, while the rest of what it made went
// through: the manager's proxy and its calls ran on that second failure. Each copy of either run's
// state, put back before any further rerun, ends as the last state ends: the rerun makes the proxy
// anew, and its chain is the one of that proxy. The first run's CREATE2s of MIPS and of the
// manager revert, or that of the manager with the proxy's creation and its first call.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterACopyOfARunThatFailedBeforeARerunThatFailedAgain) {
  for (const auto& [broken, from, to] :
       {RevertingRange{DeterministicDeployer(), kTessaranTxs + 9, kTessaranTxs + 12},
        RevertingRange{DeployerAndProxy(), kTessaranTxs + 10, kTessaranTxs + 13}}) {
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    SCOPED_TRACE(broken.Name);
    l1.Init(workdir, "901");
    FailWhereSendsRevert(directory, broken, from, to);
    const uint64_t first = l1.Reverted();
    FailWhereSendsRevert(directory, DeterministicDeployer(), kOneChainTxs - 1, kOneChainTxs);
    ASSERT_EQ(l1.Reverted(), first + 1);
    ExpectEachCopyEndsAsTheLastState(directory, broken.Name, false);
  }
}

// Copies of a killed run's state, and of a rerun killed at its first send before it finished, put
// back: the next run makes what a run from the state that the killed rerun left makes, and pays as
// much; a copy that records nothing, where nothing on L1 bears the directory's salt, deploys anew
// as a new directory on the key does. The node mines each send of the killed rerun, or holds them
// in the pool until it is killed.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterACopyFromBeforeAKilledRerun) {
  const struct {
    Stopped First;
    bool Pooled;  ///< Whether the node holds the rerun's sends until it is killed.
    /// Whether the runs made nothing with the directory's salt: then a copy that records nothing
    /// can't be told from the state of a new directory on the same key, and deploys anew.
    bool Unsalted = false;
  } cases[] = {{RevertedPayment(), true},
               {TakenBy({3, false}), false, true},
               {TakenBy({3, false}), true, true},
               {TakenBy({12, true}), true}};
  for (const auto& [first, pooled, unsalted] : cases) {
    const std::string trial = fmt::format("{}, then a rerun killed{}", first.Name,
                                          pooled ? " with its sends in the pool" : "");
    SCOPED_TRACE(trial);
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    first.Stop(directory);
    {
      l1.Call("evm_setAutomine", !pooled);
      WatchedApply rerun(workdir, copier.Access());
      ASSERT_TRUE(rerun.AwaitHeld());
      rerun.Signal(SIGKILL);
      (void)rerun.Wait();
      l1.Call("anvil_mine", "0x1");
      l1.Call("evm_setAutomine", true);
    }
    ExpectEachCopyEndsAsTheLastState(directory, trial, unsalted);
  }
}

// Copies of a directory whose stage reverted once, put back after the key sent transfers of its
// own that no run made.
TEST(LiveCopy, PaysNothingAgainAfterACopyAndTransactionsOfTheKeyElsewhere) {
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  BreakAndFinish(l1, workdir, copier, OperatorsPayment());
  for (int sent = 0; sent < 3; ++sent) {
    l1.Call("eth_sendTransactionSync", eth::CallMsg{.From = l1.Deployer(), .To = l1.Deployer()});
  }
  ExpectEachCopyTakenUp(l1, workdir, node, copier.Copies(), "after transfers elsewhere");
}

// Copies of a directory whose stage reverted once, put back on a node restored from a dump, which
// keeps no state of old blocks.
TEST(LiveCopy, PaysNothingAgainAfterACopyOnANodeWithoutOldState) {
  const TempDir dumped;
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  BreakAndFinish(l1, workdir, copier, OperatorsPayment());
  l1.DumpStateTo(dumped / "state.json");
  const LiveChain restored(Anvil::kChainID, {"--load-state", dumped / "state.json"});
  FaultyProxy to_restored(restored.HTTP(), {.Times = 0});
  ExpectEachCopyTakenUp(restored, workdir, to_restored, copier.Copies(), "without old state");
}

// Copies of a directory whose stage reverted once, put back and rerun through a node whose
// answers of blocks lag, or a replica behind the chain.
TEST(LiveCopy, PaysNothingAgainAfterACopyThroughALaggingNode) {
  const struct {
    std::string_view Name;
    Fault Lagging;
  } cases[] = {
      {"half the blocks three behind",
       {.Mishap = Mishap::kLagging,
        .Method = "eth_getBlockByNumber",
        .Times = Fault::kForGood,
        .Every = 2,
        .Lag = 3}},
      {"every block three behind",
       {.Mishap = Mishap::kLagging,
        .Method = "eth_getBlockByNumber",
        .Times = Fault::kForGood,
        .Lag = 3}},
  };
  for (const auto& [name, lagging] : cases) {
    SCOPED_TRACE(name);
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    BreakAndFinish(l1, workdir, copier, OperatorsPayment());
    FaultyProxy behind(l1.HTTP(), lagging);
    ExpectEachCopyTakenUp(l1, workdir, behind, copier.Copies(), name);
  }
}

// A first stage of which another sender took a nonce while it waited in the pool, in the killed
// run and again in the killed rerun that made it anew from the account's count: the next rerun
// makes it once more and finishes, and copies of every run put back pay nothing again, however
// often their plan is tried.
TEST(LiveCopy, FinishesAStageOfWhichAnotherSenderTookANonceInEachOfTwoRuns) {
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  l1.Init(workdir, "901");
  for (const uint64_t nonce : {uint64_t{3}, kTessaranTxs + 3}) {
    KillWhileInThePool(l1, workdir, 0, {kTessaranTxs}, copier.Access());
    TakeTheNonceAndMine(l1, nonce, false);
    ASSERT_EQ(l1.Mined(), nonce - 3 + kTessaranTxs);
  }
  const LogCapture log;
  const Status third = ApplyThrough(copier.Proxy(), l1, workdir, log);
  fmt::print("TRIAL taken in two runs: {}, {} mined, {} reverted\n", Told(third), l1.Mined(),
             l1.Reverted());
  ASSERT_OK(third);
  EXPECT_EQ(l1.Mined(), 2 * kTessaranTxs + kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
  ExpectEachCopyTakenUp(l1, workdir, node, copier.Copies(), "taken in two runs");
}

/// Puts back each of `copies` once the directory's last run finished, and has `disturbed` rerun
/// it: that may refuse, but pays nothing again, deploys no second chain, and ends with the
/// finished run's documents if it exits 0, or its contracts where the copy lacks a start block;
/// `sound` then finishes with them too.
void ExpectEachCopyHeld(const LiveChain& l1, const Workdir& workdir,
                        const std::vector<std::string>& copies, std::string_view trial,
                        const std::function<Status(const LogCapture&)>& disturbed,
                        const std::function<Status(const LogCapture&)>& sound) {
  const uint64_t mined = l1.Mined();
  const std::string documents = DocumentsOf(workdir, {"901"});
  const Made made(workdir.State());
  for (size_t i = 0; i < copies.size(); ++i) {
    const std::string snapshot(l1.Call("evm_snapshot").Text());
    workdir.Write("state.json", copies[i]);
    const deployer::State copy = workdir.State();
    const bool starts = copy.Chains.size() == 1 && copy.Chains[0].StartBlock.has_value();
    const auto same = [&] {
      return starts ? DocumentsOf(workdir, {"901"}) == documents : Made(workdir.State()) == made;
    };
    const std::string name = fmt::format("{}: copy {} of {}, {} recorded", trial, i + 1,
                                         copies.size(), copy.Transactions.size());
    SCOPED_TRACE(name);
    const LogCapture log;
    const Status rerun = disturbed(log);
    const uint64_t paid = l1.Mined() - mined;
    const bool rerun_same = rerun && same();
    const size_t chains = l1.ChainsDeployed();
    const LogCapture again;
    const Status next = sound(again);
    fmt::print("TRIAL {}: {}; paid {} again, {} chains, documents {}; then: {}, documents {}\n",
               name, Told(rerun), paid, chains, rerun_same ? "the same" : "other or none",
               Told(next), next && same() ? "the same" : "other or none");
    EXPECT_EQ(paid, 0) << log.Text();
    EXPECT_EQ(chains, 1);
    EXPECT_TRUE(!rerun || rerun_same) << "exit 0 with other documents";
    EXPECT_OK(next);
    EXPECT_TRUE(!next || same()) << "finished with other documents";
    l1.Call("evm_revert", snapshot);
  }
}

// Copies of a directory, put back after it finished, and rerun through a node that can't give the
// account's transactions past what the copy records: one that gives no transaction by its hash,
// as one that keeps no index of old transactions, though it gives their receipts; one that gives
// the transactions but none of their receipts; or one that gives each receipt once, as an index
// that keeps only the newest, and gave them as the directory finished through it. L1 holds the
// contracts that the directory's salt made, so no copy is a new directory's: the rerun may refuse,
// but sends nothing, and the next rerun through a sound node ends with the same documents.
TEST(LiveCopy, PaysNothingAgainAfterACopyThroughANodeThatCantGiveTheTransactionsPastIt) {
  const Fault unindexed = {.Mishap = Mishap::kNoTransactionIndex,
                           .Method = "eth_getTransactionByHash",
                           .Times = Fault::kForGood};
  const Fault unreceipted = {.Mishap = Mishap::kNoTransactionIndex,
                             .Method = "eth_getTransactionReceipt",
                             .Times = Fault::kForGood};
  const Fault once = {.Mishap = Mishap::kReceiptOnce,
                      .Method = std::string(kEveryMethod),
                      .Times = Fault::kForGood};
  const struct {
    std::string_view Node;
    Fault Failing;
    Stopped First;
    size_t Recorded;
  } cases[] = {{"no index", unindexed, Undisturbed(), 0},
               {"no index", unindexed, RevertedPayment(), 0},
               {"no index", unindexed, RevertedPayment(), kTessaranTxs + 11},
               {"no receipts", unreceipted, RevertedPayment(), 0},
               {"each receipt once", once, RevertedPayment(), 0}};
  for (const auto& [kind, failing, first, recorded] : cases) {
    const std::string trial = fmt::format("{}, {}, a copy of {}", kind, first.Name, recorded);
    SCOPED_TRACE(trial);
    Directory directory(failing);
    auto& [l1, workdir, node, copier] = directory;
    first.Stop(directory);
    FaultyProxy sound(l1.HTTP(), {.Times = 0});
    const LogCapture finish;
    if (!ApplyThrough(copier.Proxy(), l1, workdir, finish)) {
      const LogCapture again;
      ASSERT_OK(ApplyThrough(sound, l1, workdir, again));
    }
    ExpectEachCopyHeld(
        l1, workdir, {CopyRecording(workdir, copier.Copies(), recorded)}, trial,
        [&](const LogCapture& log) { return ApplyThrough(node, l1, workdir, log); },
        [&](const LogCapture& log) { return ApplyThrough(sound, l1, workdir, log); });
  }
}

// A run whose implementations stage failed as each of its CREATE2s reverted, those with the
// directory's salt among them, and the state that `init` wrote put back, before a rerun or after
// one finished, rerun through a node that answers look-ups of a transaction by its hash with
// nothing, each or one in three: the CREATE2s that tell the copy from a new directory's are read
// in their blocks. The rerun ends as a rerun from the last state ends through a sound node; where
// the node gives no block by its hash either, it sends nothing and says that the node withholds
// what it needs. It never makes the first stage, which L1 holds, again. A rerun through a sound
// node then ends so too.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterTheInitCopyOfRevertedCreate2sThroughANodeWithoutAnIndex) {
  const struct {
    bool Finished;   ///< Whether a rerun finished the directory before the copy is put back.
    uint64_t Every;  ///< Of the look-ups, each so many is answered with nothing,
    bool Blockless = false;  ///< and so is each of a block by its hash, or of its receipts.
  } cases[] = {{false, 1}, {false, 3}, {true, 1}, {true, 1, true}};
  for (const auto& [finished, every, blockless] : cases) {
    const std::string trial = fmt::format("finished {}, one look-up in {} unanswered{}", finished,
                                          every, blockless ? ", no blocks by hash" : "");
    SCOPED_TRACE(trial);
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    BreakInThePool(l1, workdir, copier, DeterministicDeployer());
    const std::string from_init = copier.Copies().front();
    const auto finish = [&] {
      const LogCapture log;
      return ApplyThrough(node, l1, workdir, log);
    };
    if (finished) {
      ASSERT_OK(finish());
    }
    const uint64_t mined = l1.Mined();
    const std::string snapshot(l1.Call("evm_snapshot").Text());
    ASSERT_OK(finish());
    const uint64_t paid_from_last = l1.Mined() - mined;
    const Made made(workdir.State());
    l1.Call("evm_revert", snapshot);
    workdir.Write("state.json", from_init);
    FaultyProxy blocks(l1.HTTP(), {.Mishap = Mishap::kAnswers,
                                   .Method = std::string(kEveryMethod),
                                   .Times = Fault::kForGood,
                                   .When =
                                       [&](const std::string& request) {
                                         return blockless &&
                                                (Contains(request, "eth_getBlockByHash") ||
                                                 Contains(request, "eth_getBlockReceipts"));
                                       },
                                   .Answer = R"("result":null)"});
    FaultyProxy unindexed("http://" + blocks.Host(), {.Mishap = Mishap::kNoTransactionIndex,
                                                      .Method = "eth_getTransactionByHash",
                                                      .Times = Fault::kForGood,
                                                      .Every = every});
    const LogCapture log;
    const Status rerun = ApplyThrough(unindexed, l1, workdir, log);
    const uint64_t paid = l1.Mined() - mined;
    const bool same = rerun && Made(workdir.State()) == made;
    const Status next = finish();
    fmt::print(
        "TRIAL the state of init through a node without an index, {}: {}; paid {} against "
        "{}, contracts {}; the next rerun: {}, paid {} in all\n",
        trial, Told(rerun), paid, paid_from_last, same ? "the same" : "other or none", Told(next),
        l1.Mined() - mined);
    EXPECT_EQ(paid, rerun ? paid_from_last : 0) << log.Text();
    EXPECT_TRUE(!rerun || same) << "exit 0 with other contracts";
    if (!rerun) {
      EXPECT_THAT(rerun.error().String(), Not(HasSubstr("differs from what L1 shows")))
          << "the stages make what L1 shows; the node withholds it";
      EXPECT_THAT(rerun.error().String(), HasSubstr("through a node that keeps"));
    }
    EXPECT_OK(next);
    EXPECT_EQ(l1.Mined() - mined, paid_from_last);
    EXPECT_TRUE(!next || Made(workdir.State()) == made) << "finished with other contracts";
  }
}

// The same directory as above, whose implementations stage failed as each of its CREATE2s reverted,
// rerun through a node that keeps no index of old transactions, so that it gives neither a
// transaction nor a receipt by its hash, only the blocks that hold them: from the state that `init`
// wrote, or from the state that the failed run left, which records the failed stage's transactions.
// The node's blocks tell each of them in both, and both reruns end as a rerun from the last state
// ends through a sound node: a record that holds more is no reason to refuse what one that holds
// less finishes.
TEST(LiveCopy, EndsFromTheLastStateThroughANodeWithoutAnIndexAsFromTheInitCopy) {
  for (const bool from_init : {true, false}) {
    SCOPED_TRACE(from_init ? "the state of init" : "the last state");
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    BreakInThePool(l1, workdir, copier, DeterministicDeployer());
    const std::string copy = copier.Copies().front();
    const std::string last = workdir.Read("state.json");
    std::vector<std::string> old;
    for (const deployer::RecordedTransaction& tx : workdir.State().Transactions) {
      old.push_back(tx.Hash.Hex());
    }
    const uint64_t mined = l1.Mined();
    const auto [paid_from_last, made] = EndFromTheLastState(directory);
    workdir.Write("state.json", from_init ? copy : last);
    // The index has none of what was mined before the rerun.
    FaultyProxy unindexed(l1.HTTP(), {.Mishap = Mishap::kNoTransactionIndex,
                                      .Method = std::string(kEveryMethod),
                                      .Times = Fault::kForGood,
                                      .When = [&](const std::string& request) {
                                        return std::ranges::any_of(old, [&](const auto& hash) {
                                          return Contains(request, hash);
                                        });
                                      }});
    const LogCapture log;
    EXPECT_OK(ApplyThrough(unindexed, l1, workdir, log));
    EXPECT_TRUE(unindexed.HasStruck());
    EXPECT_EQ(l1.Mined() - mined, paid_from_last);
    EXPECT_TRUE(Made(workdir.State()) == made) << "other contracts";
  }
}

/// A run whose implementations stage paid the keeper while the operator's payment reverted, behind
/// a node that gives no transaction and no receipt by its hash, as one that keeps no index of old
/// transactions, and a sound node beside it; with what a rerun from the last state through the
/// sound node pays and makes, from `Mined`, as L1 and the state are put back after it.
struct RevertedPaymentBehindAnUnindexedNode {
  Directory directory{Fault{.Mishap = Mishap::kNoTransactionIndex,
                            .Method = std::string(kEveryMethod),
                            .Times = Fault::kForGood}};
  FaultyProxy sound{directory.l1.HTTP(), {.Times = 0}};
  uint64_t mined = Break(directory);
  std::pair<uint64_t, Made> ended = EndFromTheLastState(directory, &sound);

  static uint64_t Break(Directory& directory) {
    BreakInThePool(directory.l1, directory.workdir, directory.copier, OperatorsPayment());
    return directory.l1.Mined();
  }

  /// What the keeper holds: a payment of one ether where it was paid once.
  std::string Keeper() const {
    return std::string(directory.l1.Call("eth_getBalance", Paid("a keeper"), "latest").Text());
  }
};

constexpr std::string_view kPaidOnce = "0xde0b6b3a7640000";

// The state that `init` wrote, or one that records the first stage, put back before any rerun of
// such a run, rerun through the node without look-ups by hash. The rerun makes what a rerun from
// the last state makes through a sound node, or stops, having sent no more than part of that; a
// rerun through a sound node then finishes with the same contracts, nothing is paid twice, and the
// keeper is paid once.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterACopyRerunThroughANodeWithoutLookUpsByHash) {
  for (const size_t recorded : {size_t{0}, size_t{kTessaranTxs}}) {
    const std::string trial = fmt::format("a copy of {}", recorded);
    SCOPED_TRACE(trial);
    RevertedPaymentBehindAnUnindexedNode run;
    auto& [l1, workdir, node, copier] = run.directory;
    const auto& [finished, made] = run.ended;
    workdir.Write("state.json", CopyRecording(workdir, copier.Copies(), recorded));
    const LogCapture log;
    const Status rerun = ApplyThrough(node, l1, workdir, log);
    const uint64_t paid = l1.Mined() - run.mined;
    const std::string keeper = run.Keeper();
    const LogCapture then;
    const Status next = rerun ? rerun : ApplyThrough(run.sound, l1, workdir, then);
    fmt::print("TRIAL {}: {}; paid {} against {}, the keeper holds {}; through a sound node: {}\n",
               trial, Told(rerun), paid, finished, keeper, Told(next));
    EXPECT_EQ(keeper, kPaidOnce) << "the keeper is paid once";
    EXPECT_TRUE(rerun ? paid == finished : paid <= finished) << log.Text();
    EXPECT_OK(next);
    EXPECT_EQ(l1.Mined() - run.mined, finished);
    EXPECT_TRUE(!next || Made(workdir.State()) == made) << "finished with other contracts";
  }
}

// The state that `init` wrote of such a run, rerun through a sound node or through the one without
// look-ups by hash, and killed once the node holds the operator's payment that it made again after
// the account's count: what that run recorded is no dead directory. A rerun through a sound node
// finishes as the rerun from the last state does, and the keeper is paid once.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterARerunOfTheInitCopyKilledOnceItPaidAgain) {
  for (const bool unindexed : {false, true}) {
    SCOPED_TRACE(unindexed ? "through a node without look-ups by hash" : "through a sound node");
    RevertedPaymentBehindAnUnindexedNode run;
    auto& [l1, workdir, node, copier] = run.directory;
    workdir.Write("state.json", CopyRecording(workdir, copier.Copies(), 0));
    l1.Call("evm_setAutomine", false);
    {
      WatchedApply killed(workdir,
                          unindexed ? l1.Access("http://" + node.Host()) : copier.Access());
      ASSERT_TRUE(killed.AwaitHeld());
      killed.Signal(SIGKILL);
      (void)killed.Wait();
    }
    l1.Call("anvil_mine", "0x1");
    l1.Call("evm_setAutomine", true);
    ASSERT_EQ(l1.Mined() - run.mined, 1);
    const LogCapture log;
    EXPECT_OK(ApplyThrough(run.sound, l1, workdir, log));
    EXPECT_EQ(l1.Mined() - run.mined, run.ended.first);
    EXPECT_EQ(run.Keeper(), kPaidOnce) << "the keeper is paid once";
    EXPECT_TRUE(Made(workdir.State()) == run.ended.second) << "other contracts";
  }
}

// Copies of a directory whose stage reverted once, put back after it finished, and rerun through a
// node that answers some look-ups of a transaction by its hash with what it gave to the one
// before, as a cache that mixes requests up: the transaction in such an answer is not the one
// asked for. A rerun may refuse, but sends nothing, and the next rerun through a sound node ends
// with the same documents.
TEST(LiveCopy, PaysNothingAgainAfterACopyThroughANodeThatGivesAnotherTransactionThanTheOneAsked) {
  const struct {
    uint64_t Every;  ///< Of the look-ups, each so many gets the answer to the one before.
    size_t Recorded;
  } cases[] = {{1, kTessaranTxs - 3}, {3, kTessaranTxs + 2}, {2, kTessaranTxs + 14}};
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  BreakAndFinish(l1, workdir, copier, OperatorsPayment());
  for (const auto& [every, recorded] : cases) {
    const Fault mixed = {.Mishap = Mishap::kLagging,
                         .Method = "eth_getTransactionByHash",
                         .Times = Fault::kForGood,
                         .Every = every,
                         .Lag = 1};
    ExpectEachCopyHeld(
        l1, workdir, {CopyRecording(workdir, copier.Copies(), recorded)},
        fmt::format("every {} mixed, a copy of {}", every, recorded),
        [&](const LogCapture& log) {
          FaultyProxy mixing(l1.HTTP(), mixed);
          return ApplyThrough(mixing, l1, workdir, log);
        },
        [&](const LogCapture& log) { return ApplyThrough(node, l1, workdir, log); });
  }
}

// A run whose implementations stage failed on L1 over several blocks, as the first call to the
// manager's proxy reverted while the call after it went through, and a rerun that made the proxy
// anew and then failed in the chain's deploy, which reverted for a cause then gone. A copy from
// within the first run, which records the stage's CREATE2s but not the proxy, put back before any
// further rerun, ends as the last state ends: the chain is the one of the proxy that the rerun
// made, which is not made a third time.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterACopyOfARunThatFailedBeforeTheProxyWasMadeAnew) {
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  l1.Init(workdir, "901");
  FailWhereSendsRevert(directory, ManagersProxy(), kTessaranTxs + 12, kTessaranTxs + 13);
  {
    const Breakage broken = RecordedManager(workdir);
    RevertingOnce reverting(l1, copier.Proxy(), broken);
    const LogCapture log;
    ASSERT_FALSE(ApplyThrough(reverting.Proxy(), l1, workdir, log));
  }
  ASSERT_EQ(l1.Reverted(), 2);
  ExpectEachCopyEndsAsTheLastState(directory, "a copy from before the proxy", false,
                                   {CopyRecording(workdir, copier.Copies(), kTessaranTxs + 11)});
}

// A run whose implementations stage failed as each of its CREATE2s reverted, those with the
// directory's salt among them, and a rerun killed once the node mined its first send, a CREATE2
// with a salt that the script derives from it, which went through. The state that `init` wrote,
// put back then, is not a new directory's: the account tried the directory's salt. The next run
// makes what a rerun from the killed rerun's state makes, pays as much, and makes the first
// stage, which L1 holds, not again.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterTheInitCopyOnceAKilledRerunLandedACreate2) {
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  BreakInThePool(l1, workdir, copier, DeterministicDeployer());
  const std::string from_init = copier.Copies().front();
  {
    WatchedApply killed(workdir, copier.Access());
    ASSERT_TRUE(killed.AwaitHeld());
    killed.Signal(SIGKILL);
    (void)killed.Wait();
  }
  // The node holds the killed rerun's send, which it mines in its own time: what each rerun pays
  // is counted from once it is mined.
  l1.AwaitMined(kTessaranTxs + kImplementationsTxs + 1);
  ExpectEachCopyEndsAsTheLastState(directory, "the state of init after a killed rerun", false,
                                   {from_init});
}

/// Has a second directory on the key of `l1` deploy to its end, which puts the contracts of the
/// CREATE2s that reverted in the first on L1, after which the key sends more transfers than a rerun
/// reads past the record.
void DeployASecondDirectoryAndSendElsewhere(const LiveChain& l1, FaultyProxy& node,
                                            const Workdir& /*workdir*/) {
  const Workdir other;
  l1.Init(other, "902");
  const LogCapture log;
  ASSERT_OK(ApplyThrough(node, l1, other, log));
  for (uint64_t sent = 0; sent < kSentElsewhere; ++sent) {
    l1.Call("eth_sendTransactionSync", eth::CallMsg{.From = l1.Deployer(), .To = l1.Deployer()});
  }
}

/// Has another account send each CREATE2 of the implementations stage of `workdir` again.
void LandTheCreate2sFromAnother(const LiveChain& l1, FaultyProxy& /*node*/,
                                const Workdir& workdir) {
  const Address other = HexToAddress(l1.Call("eth_accounts").At(1).Text());
  for (const deployer::RecordedTransaction& recorded : workdir.State().Transactions) {
    const json::Value tx = l1.Call("eth_getTransactionByHash", recorded.Hash.Hex());
    if (recorded.Stage == "deploy-implementations" &&
        HexToAddress(tx["to"].Text()) == script::DeterministicDeployerAddress) {
      l1.Call("eth_sendTransactionSync",
              eth::CallMsg{.From = other,
                           .To = script::DeterministicDeployerAddress,
                           .Data = Must(hex::Decode(tx["input"].Text()))});
    }
  }
}

using Landing = void (*)(const LiveChain& l1, FaultyProxy& node, const Workdir& workdir);

/// A run of `directory` whose implementations stage failed as each of its CREATE2s reverted, after
/// which `land` puts their contracts on L1.
void RevertAndLandLater(Directory& directory, Landing land) {
  auto& [l1, workdir, node, copier] = directory;
  BreakInThePool(l1, workdir, copier, DeterministicDeployer());
  ASSERT_GT(l1.Reverted(), 0);
  ASSERT_NO_FATAL_FAILURE(land(l1, node, workdir));
}

// A run whose implementations stage failed as each of its CREATE2s reverted, and whose contracts
// came on L1 later: the rerun finishes its chain. What the stage made after them ran without
// them, so the stage goes on after the count from the first, and makes none of them again, whether
// the key's second directory made them, past more nonces than a rerun reads, or another account.
TEST(LiveCopy, FinishesAStageWhoseCreate2sRevertedAfterASecondDirectoryAndTransfersOnTheKey) {
  const std::pair<std::string_view, Landing> cases[] = {
      {"a second directory and transfers", DeployASecondDirectoryAndSendElsewhere},
      {"another account", LandTheCreate2sFromAnother},
  };
  for (const auto& [name, land] : cases) {
    SCOPED_TRACE(name);
    Directory directory;
    ASSERT_NO_FATAL_FAILURE(RevertAndLandLater(directory, land));
    auto& [l1, workdir, node, copier] = directory;
    const size_t chains = l1.ChainsDeployed();
    const uint64_t mined = l1.Mined();
    const uint64_t reverted = l1.Reverted();
    const LogCapture log;
    ASSERT_OK(ApplyThrough(node, l1, workdir, log));
    // The rest of the stage, the manager's proxy and the two calls to it, and the chain's deploy.
    EXPECT_EQ(l1.Mined(), mined + 4);
    EXPECT_EQ(l1.Reverted(), reverted);
    EXPECT_EQ(l1.ChainsDeployed(), chains + 1);
    l1.ExpectTrue(workdir.State());
  }
}

// Such a run, finished, and each copy of its state put back. Where another account landed the
// contracts, the rerun takes up what the finished run made past the copy, pays nothing, and ends
// with its documents. Where the key's second directory did, and the key sent more transfers since
// than a rerun reads, a copy that lacks the finished run's proxy and deploy can't be told from a
// new one: the rerun sends nothing, deploys no second chain, and names the state.json to put back.
TEST(LiveCopy, PaysNothingAgainAfterACopyOfAStageWhoseCreate2sLandedLater) {
  const struct {
    std::string_view Name;
    Landing Land;
    std::string_view Refusal;
  } cases[] = {
      {"a second directory and transfers", DeployASecondDirectoryAndSendElsewhere,
       "the state.json looks like an older copy of one that a"},
      {"another account", LandTheCreate2sFromAnother, ""},
  };
  for (const auto& [name, land, refusal] : cases) {
    SCOPED_TRACE(name);
    Directory directory;
    ASSERT_NO_FATAL_FAILURE(RevertAndLandLater(directory, land));
    auto& [l1, workdir, node, copier] = directory;
    const LogCapture log;
    ASSERT_OK(ApplyThrough(copier.Proxy(), l1, workdir, log));
    ExpectEachCopyTakenUp(l1, workdir, node, copier.Copies(), name, {"901"}, refusal);
  }
}

// Such a run, finished, and stopped instead at each state that it wrote before it signed
// anything, as a kill leaves it: L1 is as it was when the state was written, no older copy was put
// back, and the next run finishes as the stopped one would have, with one chain.
TEST(LiveCopy, FinishesFromEachStateThatARunWroteBeforeItSignedPastMoreNoncesThanARerunReads) {
  Directory directory;
  ASSERT_NO_FATAL_FAILURE(RevertAndLandLater(directory, DeployASecondDirectoryAndSendElsewhere));
  auto& [l1, workdir, node, copier] = directory;
  const std::string unsent(l1.Call("evm_snapshot").Text());
  const uint64_t count = l1.Mined();
  const size_t chains = l1.ChainsDeployed();
  const size_t written = copier.Copies().size();
  {
    const LogCapture log;
    ASSERT_OK(ApplyThrough(copier.Proxy(), l1, workdir, log));
  }
  const uint64_t paid = l1.Mined() - count;
  const std::vector<std::string> copies = copier.Copies();
  l1.Call("evm_revert", unsent);
  ASSERT_EQ(l1.Mined(), count);
  for (size_t i = written; i < copies.size(); ++i) {
    workdir.Write("state.json", copies[i]);
    const deployer::State stopped = workdir.State();
    if (std::ranges::any_of(stopped.Transactions, [&](const deployer::RecordedTransaction& tx) {
          return tx.Nonce >= count;
        })) {
      break;
    }
    SCOPED_TRACE(fmt::format("state {} of the run, {} recorded", i - written + 1,
                             stopped.Transactions.size()));
    const std::string snapshot(l1.Call("evm_snapshot").Text());
    const LogCapture log;
    EXPECT_OK(ApplyThrough(node, l1, workdir, log));
    EXPECT_EQ(l1.Mined() - count, paid);
    EXPECT_EQ(l1.ChainsDeployed(), chains + 1);
    l1.Call("evm_revert", snapshot);
  }
}

// The state that `init` wrote, put back after the run finished and the key sent transfers
// elsewhere: as many that the last nonces that a rerun reads begin within the first stage, within
// the second, or past its first CREATE2s. The rerun pays nothing, deploys no second chain, and
// ends with the finished run's documents or refuses the copy as older than what L1 shows.
TEST(LiveCopy, PaysNothingAgainAfterTheInitCopyOnceTheKeySentElsewhere) {
  for (const uint64_t transfers : {43U, 50U, 60U}) {
    SCOPED_TRACE(fmt::format("{} transfers", transfers));
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    l1.Init(workdir, "901");
    const std::string from_init = workdir.Read("state.json");
    {
      const LogCapture log;
      ASSERT_OK(ApplyThrough(node, l1, workdir, log));
    }
    for (uint64_t sent = 0; sent < transfers; ++sent) {
      l1.Call("eth_sendTransactionSync", eth::CallMsg{.From = l1.Deployer(), .To = l1.Deployer()});
    }
    ExpectEachCopyTakenUp(l1, workdir, node, {from_init},
                          fmt::format("the state of init after {} transfers", transfers), {"901"},
                          "the state.json looks like an older copy of one that a");
  }
}

// The same through a node restored from a dump, which keeps no state of old blocks: the blocks
// after the revert name who put those contracts on L1, and the rerun finishes as through a sound
// node. Once L1 went on for more blocks than a rerun reads, the node can't name them: the rerun
// sends nothing, and names the node that it needs, one that keeps the state of old blocks.
TEST(LiveCopy, SendsNothingForAStageWhoseCreate2sRevertedThroughANodeThatCantNameTheirCreator) {
  Directory directory;
  ASSERT_NO_FATAL_FAILURE(RevertAndLandLater(directory, DeployASecondDirectoryAndSendElsewhere));
  auto& [l1, workdir, node, copier] = directory;
  const std::string stopped = workdir.Read("state.json");
  {
    const TempDir dumped;
    l1.DumpStateTo(dumped / "state.json");
    const LiveChain restored(Anvil::kChainID, {"--load-state", dumped / "state.json"});
    const uint64_t mined = restored.Mined();
    const Outcome rerun = workdir.Run({"apply"}, restored.Access());
    EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
    // The rest of the stage, the manager's proxy and the two calls to it, and the chain's deploy.
    EXPECT_EQ(restored.Mined(), mined + 4);
    EXPECT_EQ(restored.ChainsDeployed(), 2);
  }
  workdir.Write("state.json", stopped);
  l1.Call("anvil_mine", fmt::format("0x{:x}", deployer::kScannedBlocks + 1));
  const TempDir dumped;
  l1.DumpStateTo(dumped / "state.json");
  const LiveChain restored(Anvil::kChainID, {"--load-state", dumped / "state.json"});
  const uint64_t mined = restored.Mined();
  const Outcome refused = workdir.Run({"apply"}, restored.Access());
  EXPECT_NE(refused.ExitStatus, 0);
  EXPECT_THAT(refused.Err,
              HasSubstr("more of them than a rerun reads: whether a later run of this directory"));
  EXPECT_THAT(refused.Err,
              HasSubstr("run apply through a node that keeps the state of old blocks"));
  EXPECT_EQ(restored.Mined(), mined);
  EXPECT_EQ(restored.Pending(), 0);
}

// A killed run whose stage waited in the pool while the key took one of its nonces, and a copy of
// the state from within that run, put back before any rerun: of the first stage, of which another
// sender took nonce 3, one that records its first transaction, or the taken nonce and two more; or
// of the implementations stage, of which a wallet cancelled nonce 12, the one that `init` wrote,
// one that records two of the stage's transactions, or the cancelled one and five more. Where the
// copy lacks the taken nonce, only the transaction that L1 shows in its place past the copy tells
// that the stage failed there. The rerun makes what a rerun from the killed run's last state
// makes, and pays as much.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterACopyFromBeforeAnyRerunOfAStageWhoseNonceTheKeyTook) {
  const struct {
    Taken By;
    size_t Recorded;
  } cases[] = {{{3, false}, 1},
               {{3, false}, 6},
               {{12, true}, 0},
               {{12, true}, kTessaranTxs + 2},
               {{12, true}, kTessaranTxs + 10}};
  for (const auto& [taken, recorded] : cases) {
    const std::string trial = fmt::format("{}, a copy of {}", NameOf(taken), recorded);
    SCOPED_TRACE(trial);
    Directory directory;
    TakenBy(taken).Stop(directory);
    ExpectEachCopyEndsAsTheLastState(
        directory, trial, false,
        {CopyRecording(directory.workdir, directory.copier.Copies(), recorded)});
  }
}

// Such a killed run, and a copy of its state that lacks the taken nonce, put back before any
// rerun: of the first stage, of which another sender took nonce 3, or of the implementations
// stage, of which a wallet cancelled nonce 12. A rerun from it, killed once the node holds the
// first transaction that it made after the account's count, leaves no dead directory, though only
// what L1 shows in the taken nonce's place past the copy tells that the stage failed there: the
// next rerun makes what a rerun from the killed run's last state makes, and pays as much.
TEST(LiveCopy, EndsAsTheLastStateEndsAfterACopyLackingATakenNonceRerunAndKilledOnceItSent) {
  const struct {
    Taken By;
    size_t Recorded;
  } cases[] = {{{3, false}, 1}, {{12, true}, kTessaranTxs + 2}};
  for (const auto& [taken, recorded] : cases) {
    const std::string trial = fmt::format("{}, a copy of {}", NameOf(taken), recorded);
    SCOPED_TRACE(trial);
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    TakenBy(taken).Stop(directory);
    const auto [finished, made] = EndFromTheLastState(directory);
    const uint64_t mined = l1.Mined();
    workdir.Write("state.json", CopyRecording(workdir, copier.Copies(), recorded));
    l1.Call("evm_setAutomine", false);
    {
      WatchedApply killed(workdir, l1.Access("http://" + node.Host()));
      ASSERT_TRUE(killed.AwaitHeld());
      killed.Signal(SIGKILL);
      (void)killed.Wait();
    }
    l1.Call("anvil_mine", "0x1");
    l1.Call("evm_setAutomine", true);
    const LogCapture log;
    const Status rerun = ApplyThrough(node, l1, workdir, log);
    fmt::print("TRIAL {}: {}; paid {} against {}\n", trial, Told(rerun), l1.Mined() - mined,
               finished);
    EXPECT_OK(rerun);
    EXPECT_EQ(l1.Mined() - mined, finished) << log.Text();
    EXPECT_TRUE(!rerun || Made(workdir.State()) == made) << "other contracts";
  }
}

/// Has the key of `l1` send `count` transfers of nothing, as from elsewhere.
void SendElsewhere(const LiveChain& l1, uint64_t count = kSentElsewhere) {
  for (uint64_t sent = 0; sent < count; ++sent) {
    l1.Call("eth_sendTransactionSync", eth::CallMsg{.From = l1.Deployer(), .To = l1.Deployer()});
  }
}

// A new directory on a key that sent more transactions than a rerun reads past a record: after
// transfers alone, after another directory's chain and transfers, and after transfers and then
// another directory's chain. The new directory deploys its chain as on a fresh key: it sends one
// chain's transactions, exits 0, and its log tells of no older copy nor of a refusal.
TEST(LiveCopy, DeploysANewDirectoryOnAKeyThatSentMoreThanARerunReads) {
  const struct {
    std::string_view Name;
    bool Earlier;    ///< Another directory of the key deployed a chain first.
    bool SentAfter;  ///< The transfers came after that chain.
  } cases[] = {{"transfers alone", false, true},
               {"another directory's chain, then transfers", true, true},
               {"transfers, then another directory's chain", true, false}};
  for (const auto& [name, earlier, sent_after] : cases) {
    SCOPED_TRACE(name);
    const LiveChain l1;
    if (!sent_after) {
      SendElsewhere(l1);
    }
    if (earlier) {
      const Workdir other;
      l1.Init(other, "901");
      other.Edit("state.json", "0x5a17", "0x5a18");
      other.Output({"apply"}, l1.Access());
    }
    if (sent_after) {
      SendElsewhere(l1);
    }
    const Workdir workdir;
    l1.Init(workdir, "901");
    const uint64_t mined = l1.Mined();
    const size_t chains = l1.ChainsDeployed();
    const Outcome run = workdir.Run({"apply"}, l1.Access());
    fmt::print("TRIAL {}: exit {}, paid {}, {} chains; err: {}\n", name, run.ExitStatus,
               l1.Mined() - mined, l1.ChainsDeployed(), run.Err);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(l1.Mined() - mined, kOneChainTxs);
    EXPECT_EQ(l1.ChainsDeployed(), chains + 1);
    EXPECT_EQ(l1.Reverted(), 0);
    for (const std::string_view misleading :
         {"older copy", "refus", "can't be told", "lacks", "later run"}) {
      EXPECT_THAT(run.Out + run.Err, Not(HasSubstr(misleading)));
    }
    l1.ExpectTrue(workdir.State());
  }
}

// A finished run of the bundle that pays an operator and a keeper after the manager, after which
// the key sent more transfers than a rerun reads; each copy of the state that the run wrote, put
// back, pays nothing again and deploys no second chain: it takes up what L1 holds, or refuses.
TEST(LiveCopy, PaysNothingAgainAfterACopyOfAFinishedRunOnceTheKeySentMoreThanARerunReads) {
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  l1.Init(workdir, "901", Bundle("late_payments"));
  const LogCapture log;
  ASSERT_OK(ApplyThrough(copier.Proxy(), l1, workdir, log));
  SendElsewhere(l1);
  ExpectEachCopyTakenUp(l1, workdir, node, copier.Copies(), "a finished run and transfers", {"901"},
                        "the state.json looks like an older copy of one that a");
}

// A finished run of the bundle that pays an operator and a keeper, after which the key sent so many
// transfers that the last 64 of its nonces hold part of that run alone: the state that `init`
// wrote, put back, pays nothing again and deploys no second chain, or refuses.
TEST(LiveCopy, PaysNothingAgainAfterTheInitCopyOnceTheKeySentPastPartOfTheRun) {
  for (const uint64_t transfers : {45, 52, 58}) {
    const std::string trial = fmt::format("{} transfers", transfers);
    SCOPED_TRACE(trial);
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    l1.Init(workdir, "901", Bundle("late_payments"));
    const LogCapture log;
    ASSERT_OK(ApplyThrough(copier.Proxy(), l1, workdir, log));
    SendElsewhere(l1, transfers);
    ExpectEachCopyTakenUp(l1, workdir, node, {copier.Copies().front()}, trial, {"901"},
                          "the state.json looks like an older copy of one that a");
  }
}

// A run whose implementations stage failed as each of its CREATE2s reverted, whose contracts
// another account landed since, finished, and each copy of its state put back and rerun through a
// lagging node, one without an index of old transactions, and one that refuses logs over wide
// ranges: each pays nothing again, or refuses, having sent nothing, and names the node it needs.
TEST(LiveCopy, PaysNothingAgainAfterACopyOfAStageWhoseCreate2sLandedLaterThroughAFaultyNode) {
  const struct {
    std::string_view Name;
    Fault Failing;
  } cases[] = {
      {"lagging",
       {.Mishap = Mishap::kLagging,
        .Method = "eth_getBlockByNumber",
        .Times = Fault::kForGood,
        .Lag = 3}},
      {"no index",
       {.Mishap = Mishap::kNoTransactionIndex,
        .Method = "eth_getTransactionByHash",
        .Times = Fault::kForGood}},
      {"no receipts by hash",
       {.Mishap = Mishap::kNoTransactionIndex,
        .Method = "eth_getTransactionReceipt",
        .Times = Fault::kForGood}},
      {"narrow logs",
       {.Mishap = Mishap::kNarrowLogs, .Method = "eth_getLogs", .Times = Fault::kForGood}},
  };
  for (const auto& [name, failing] : cases) {
    SCOPED_TRACE(name);
    Directory directory;
    ASSERT_NO_FATAL_FAILURE(RevertAndLandLater(directory, LandTheCreate2sFromAnother));
    auto& [l1, workdir, node, copier] = directory;
    const LogCapture log;
    ASSERT_OK(ApplyThrough(copier.Proxy(), l1, workdir, log));
    FaultyProxy faulty(l1.HTTP(), failing);
    ExpectEachCopyTakenUp(l1, workdir, faulty, copier.Copies(), name, {"901"}, "run apply through");
  }
}

// The same on a node restored from a dump of L1 once the directory finished, which can't name the
// block that put the contracts of the reverted CREATE2s on L1: a rerun takes up what L1 holds, or
// refuses, having sent nothing, and names the node that it needs.
TEST(LiveCopy, PaysNothingAgainAfterACopyOfAStageWhoseCreate2sLandedLaterOnARestoredNode) {
  Directory directory;
  ASSERT_NO_FATAL_FAILURE(RevertAndLandLater(directory, LandTheCreate2sFromAnother));
  auto& [l1, workdir, node, copier] = directory;
  const LogCapture log;
  ASSERT_OK(ApplyThrough(copier.Proxy(), l1, workdir, log));
  const TempDir dumped;
  l1.DumpStateTo(dumped / "state.json");
  const LiveChain restored(Anvil::kChainID, {"--load-state", dumped / "state.json"});
  FaultyProxy to_restored(restored.HTTP(), {.Times = 0});
  ExpectEachCopyTakenUp(restored, workdir, to_restored, copier.Copies(), "restored", {"901"},
                        "run apply through");
}

// Such a run whose rerun was killed once the node held its first transaction, and then finished:
// each copy of its state put back pays nothing again.
TEST(LiveCopy, PaysNothingAgainAfterACopyOfAStageWhoseCreate2sLandedLaterAndAKilledRerun) {
  Directory directory;
  ASSERT_NO_FATAL_FAILURE(RevertAndLandLater(directory, LandTheCreate2sFromAnother));
  auto& [l1, workdir, node, copier] = directory;
  ASSERT_NO_FATAL_FAILURE(FinishAfterAKilledRerun(l1, workdir, copier, 1));
  ExpectEachCopyTakenUp(l1, workdir, node, copier.Copies(), "a killed rerun");
}

// A finished run, after which the key sent more transfers than a rerun reads, or none, and the
// bundle's manager was edited: each copy of the state put back pays nothing again and deploys no
// second chain.
TEST(LiveCopy, PaysNothingAgainAfterACopyOfAFinishedRunWithAnEditedManager) {
  for (const bool sent : {false, true}) {
    const std::string trial = sent ? "an edited manager and transfers" : "an edited manager";
    SCOPED_TRACE(trial);
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    l1.Init(workdir, "901");
    const LogCapture log;
    ASSERT_OK(ApplyThrough(copier.Proxy(), l1, workdir, log));
    if (sent) {
      SendElsewhere(l1);
    }
    workdir.Edit("intent.toml", Workdir::ExampleLocator(), Bundle("heavy_manager"));
    ExpectEachCopyTakenUp(l1, workdir, node, copier.Copies(), trial, {"901"},
                          "so nothing was sent");
  }
}

// A finished run of the bundle that pays an operator and a keeper once the manager is in place,
// after which the key sent transfers, so many that the account used as many nonces past the copy
// of the state written before the payments as a rerun reads, or one more, or more still: the copy,
// put back, pays neither again.
TEST(LiveCopy, PaysTheOperatorOnceAfterACopyFromBeforeThePaymentsOnABusyKey) {
  // What the finished run made past the copy: the two payments and the chain's deploy.
  constexpr uint64_t kPastTheCopy = 3;
  for (const uint64_t transfers : {64 - kPastTheCopy, 65 - kPastTheCopy, kSentElsewhere}) {
    const std::string trial = fmt::format("{} transfers", transfers);
    SCOPED_TRACE(trial);
    Directory directory;
    auto& [l1, workdir, node, copier] = directory;
    l1.Init(workdir, "901", Bundle("late_payments"));
    const LogCapture log;
    ASSERT_OK(ApplyThrough(copier.Proxy(), l1, workdir, log));
    SendElsewhere(l1, transfers);
    const auto balance = [&](std::string_view name) {
      return Must(l1.Client().BalanceAt(Context(), Paid(name), eth::kLatest));
    };
    const BigInt operators = balance("an operator");
    const BigInt keepers = balance("a keeper");
    const uint64_t mined = l1.Mined();
    workdir.Write("state.json",
                  CopyRecording(workdir, copier.Copies(), kTessaranTxs + kImplementationsTxs));
    const LogCapture rerun_log;
    const Status rerun = ApplyThrough(node, l1, workdir, rerun_log);
    fmt::print("TRIAL a copy from before the payments, {}: {}; paid {} again\n", trial, Told(rerun),
               l1.Mined() - mined);
    EXPECT_EQ(balance("an operator"), operators);
    EXPECT_EQ(balance("a keeper"), keepers);
    EXPECT_EQ(l1.Mined(), mined) << rerun_log.Text();
    EXPECT_EQ(l1.ChainsDeployed(), 1);
  }
}

// A run whose implementations stage failed as each of its CREATE2s reverted, whose contracts
// another account landed since, rerun from its own last state on a node restored from a dump,
// whose old state can't name the block that put them there, but whose blocks since the revert do:
// the rerun finishes as through a sound node, with a manager that works and a chain on L1.
TEST(LiveCopy, FinishesAStageWhoseCreate2sAnotherLandedOnARestoredNode) {
  Directory directory;
  ASSERT_NO_FATAL_FAILURE(RevertAndLandLater(directory, LandTheCreate2sFromAnother));
  auto& [l1, workdir, node, copier] = directory;
  const TempDir dumped;
  l1.DumpStateTo(dumped / "state.json");
  const LiveChain restored(Anvil::kChainID, {"--load-state", dumped / "state.json"});
  const uint64_t mined = restored.Mined();
  const size_t chains = restored.ChainsDeployed();
  const Outcome rerun = workdir.Run({"apply"}, restored.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(restored.ChainsDeployed(), chains + 1);
  restored.ExpectTrue(workdir.State());
  // What the sound node does: the rest of the stage after the count, and the chain's deploy.
  EXPECT_EQ(restored.Mined(), mined + 4);
}

// A run killed once its implementations stage was mined, after which the key sent more transfers
// than a rerun reads, rerun from its own last state through a node that refuses every query of
// logs, as where they are turned off: only the logs tell whether a later run of the directory
// deployed the chain among what the key sent, through another manager, so the rerun sends nothing
// and says what it couldn't read. Through a node that gives logs, it deploys the chain.
TEST(LiveCopy,
     SendsNothingFromTheLastStateThroughANodeWithoutLogsOnceTheKeySentMoreThanARerunReads) {
  const Fault no_logs = {
      .Mishap = Mishap::kAnswers,
      .Method = "eth_getLogs",
      .Times = Fault::kForGood,
      .Answer = R"("error":{"code":-32601,"message":"the method eth_getLogs does not exist"})"};
  Directory directory(no_logs);
  auto& [l1, workdir, node, copier] = directory;
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 1);
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
  ASSERT_EQ(l1.Mined(), kTessaranTxs + kImplementationsTxs);
  SendElsewhere(l1);
  const uint64_t mined = l1.Mined();
  {
    const LogCapture log;
    EXPECT_THAT(ApplyThrough(node, l1, workdir, log),
                FailsWith(AllOf(HasSubstr("failed to search L1 for a deploy of chain 901 among the "
                                          "transactions that the account sent past all"),
                                HasSubstr("the method eth_getLogs does not exist"))));
    EXPECT_EQ(l1.Mined(), mined);
    EXPECT_EQ(l1.Pending(), 0);
  }
  FaultyProxy sound(l1.HTTP(), {.Times = 0});
  const LogCapture log;
  EXPECT_OK(ApplyThrough(sound, l1, workdir, log));
  EXPECT_EQ(l1.Mined(), mined + 1);
  EXPECT_EQ(l1.ChainsDeployed(), 1);
}

// A stage whose first nonce the key took while what it signed after waited, and the node lost
// that: a rerun ends the lost nonces by transfers of nothing, makes the stage again after the
// count, pays the operator and the keeper, and is killed before the chain's deploy. The key then
// sends more transfers than a rerun reads. A copy of the state that marks the lost CREATE2s
// dropped, but lacks what the rerun made again, put back: the contracts that it drops were never
// mined from it, so those on L1 are the later run's, and the rerun pays neither again.
TEST(LiveCopy, PaysTheOperatorOnceAfterACopyThatDroppedWhatALaterRunMadeAgainOnABusyKey) {
  Directory directory;
  auto& [l1, workdir, node, copier] = directory;
  l1.Init(workdir, "901", Bundle("late_payments"));
  KillWhileInThePool(l1, workdir, 1, {kLateStages.begin(), kLateStages.end()});
  l1.Call("anvil_dropAllTransactions");
  TakeTheNonceAndMine(l1, kTessaranTxs, /*cancel=*/false);
  ASSERT_EQ(l1.Mined(), kTessaranTxs + 1);

  std::mutex mutex;
  std::vector<std::string> copies;
  std::atomic<const Process*> running = nullptr;
  std::atomic<bool> killed = false;
  const auto keep_and_kill = [&](const std::string&) {
    const Result<std::string> text = ReadFile(workdir / "state.json");
    {
      const std::scoped_lock lock(mutex);
      if (text && (copies.empty() || copies.back() != *text)) {
        copies.push_back(*text);
      }
    }
    const Process* apply = running;
    if (apply != nullptr && !killed && workdir.State().ImplementationsDeployment) {
      killed = true;
      apply->Signal(SIGKILL);
    }
  };
  {
    FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                  .Method = std::string(kEveryMethod),
                                  .Times = Fault::kForGood,
                                  .Hold = keep_and_kill});
    Process apply(workdir.CommandFor({"apply"}, l1.Access("http://" + proxy.Host())));
    running = &apply;
    EXPECT_EQ(apply.Wait().ExitStatus, 128 + SIGKILL);
    running = nullptr;
  }
  ASSERT_TRUE(killed);
  ASSERT_EQ(l1.ChainsDeployed(), 0);
  SendElsewhere(l1);
  const auto balance = [&](std::string_view name) {
    return Must(l1.Client().BalanceAt(Context(), Paid(name), eth::kLatest));
  };
  const BigInt operators = balance("an operator");
  const BigInt keepers = balance("a keeper");
  ASSERT_GT(operators, BigInt(0));
  // The copies that mark every lost version dropped and hold nothing that the rerun made again.
  const auto dropped = [&](const std::string& copy) {
    workdir.Write("state.json", copy);
    return std::ranges::count_if(workdir.State().Transactions,
                                 &deployer::RecordedTransaction::Dropped);
  };
  const auto recorded = [&](const std::string& copy) {
    workdir.Write("state.json", copy);
    return workdir.State().Transactions.size();
  };
  const auto most = std::ranges::max(copies, {}, dropped);
  std::vector<std::string> tried;
  for (const std::string& copy : copies) {
    if (dropped(copy) == dropped(most) && (tried.empty() || recorded(copy) == recorded(tried[0]))) {
      tried.push_back(copy);
    }
  }
  ASSERT_FALSE(tried.empty());
  ASSERT_GT(dropped(most), 1);
  for (const std::string& copy : tried) {
    const std::string snapshot(l1.Call("evm_snapshot").Text());
    const uint64_t mined = l1.Mined();
    workdir.Write("state.json", copy);
    const LogCapture log;
    const Status rerun = ApplyThrough(node, l1, workdir, log);
    fmt::print("TRIAL a copy that dropped {} of {} recorded: {}; paid {} again\n", dropped(copy),
               recorded(copy), Told(rerun), l1.Mined() - mined);
    EXPECT_EQ(balance("an operator"), operators) << log.Text();
    EXPECT_EQ(balance("a keeper"), keepers);
    EXPECT_EQ(l1.Mined(), mined);
    l1.Call("evm_revert", snapshot);
  }
}

}  // namespace
}  // namespace cv::test
