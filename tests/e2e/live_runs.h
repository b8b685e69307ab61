#pragma once

#include <csignal>

#include "base/text.h"
#include "codec/abi/revert.h"
#include "deployer/apply.h"
#include "deployer/broadcaster/ledger.h"
#include "deployer/signer.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/watched_apply.h"
#include "e2e/workdir.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/peer.h"
#include "support/process.h"

// Runs of the live strategy that an earlier run left half done.
namespace cv::test {

/// A node that doesn't offer the plan's simulation.
inline const Fault kNoSimulation = {
    .Mishap = Mishap::kAnswers,
    .Method = "eth_simulateV1",
    .Times = Fault::kForGood,
    .Answer = R"("error":{"code":-32601,"message":"the method eth_simulateV1 does not exist"})"};

/// A node that doesn't replay mined transactions.
inline const Fault kNoReplay = {
    .Mishap = Mishap::kAnswers,
    .Method = "debug_traceTransaction",
    .Times = Fault::kForGood,
    .Answer =
        R"("error":{"code":-32601,"message":"the method debug_traceTransaction does not exist"})"};

/// `state` with the first `count` of its transactions alone.
inline deployer::State WithTheFirst(deployer::State state, size_t count) {
  state.Transactions.resize(count);
  return state;
}

/// The documents that `inspect` prints of the chain 901.
inline std::string Documents(const Workdir& workdir) {
  std::string documents;
  for (const std::string_view document : {"genesis", "rollup", "l1"}) {
    documents += workdir.Output({"inspect", std::string(document), "901"});
  }
  return documents;
}

/// Runs `apply` against a node that mines only when told, and kills it while the transactions of
/// the stage that comes after `mined` stages wait in the pool. `stages` counts the transactions of
/// each stage; `access` reaches the node, by default directly.
inline void KillWhileInThePool(const LiveChain& l1, const Workdir& workdir, size_t mined,
                               const std::vector<uint64_t>& stages = {kTessaranTxs,
                                                                      kImplementationsTxs, 1},
                               const Variables& access = {}) {
  l1.Call("evm_setAutomine", false);
  WatchedApply apply(workdir, access.empty() ? l1.Access() : access);
  for (size_t stage = 0; stage <= mined; ++stage) {
    for (uint64_t sent = 0; sent < stages.at(stage); ++sent) {
      ASSERT_TRUE(apply.AwaitHeld());
    }
    if (stage < mined) {
      l1.Call("anvil_mine", "0x1");
    }
  }
  ASSERT_EQ(l1.Pending(), stages.at(mined));
  apply.Signal(SIGKILL);
  EXPECT_EQ(apply.Wait().ExitStatus, 128 + SIGKILL);
}

/// Has the key take `nonce` at a higher fee, and mines the pool: with a transfer of nothing to the
/// account where `cancel`, as a wallet cancels a transaction, else with one of a wei to another, as
/// another sender's. The node mines every transaction from then on.
inline void TakeTheNonceAndMine(const LiveChain& l1, uint64_t nonce, bool cancel) {
  const Outcome cast = RunProgram(
      {FoundryProgram("cast"),
       {"send", cancel ? l1.Deployer().Hex() : BigToAddress(0xabcd).Hex(), "--value",
        cancel ? "0" : "1", "--nonce", std::to_string(nonce), "--async", "--gas-price", "300gwei",
        "--priority-gas-price", "200gwei", "--private-key", l1.Key(), "--rpc-url", l1.HTTP()}});
  ASSERT_EQ(cast.ExitStatus, 0) << cast.Err;
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
}

/// Kills a run of `workdir` while the stage that comes after `mined` stages waits in the pool, and
/// has the key take the stage's `nonce` as `TakeTheNonceAndMine` does. `access` reaches the node
/// for the run, by default directly.
inline void KillWhereTheKeyTakesANonce(const LiveChain& l1, const Workdir& workdir, uint64_t nonce,
                                       bool cancel, size_t mined = 0,
                                       const Variables& access = {}) {
  KillWhileInThePool(l1, workdir, mined, {kTessaranTxs, kImplementationsTxs, 1}, access);
  TakeTheNonceAndMine(l1, nonce, cancel);
  ASSERT_EQ(l1.Mined(), mined == 0 ? kTessaranTxs : kTessaranTxs + kImplementationsTxs);
}

/// `tx` signed with the deployer's key for the node's chain, as another sender of the same key
/// signs, and handed to the node.
inline chain::Transaction SendAsTheDeployer(const LiveChain& l1, chain::DynamicFeeTx tx) {
  const auto sign = deployer::SignerFnFromBind(deployer::PrivateKeySignerFn(
      Must(deployer::ParsePrivateKey(l1.Key())), BigInt(Anvil::kChainID)));
  tx.ChainID = BigInt(Anvil::kChainID);
  const chain::Transaction signed_tx = Must(sign(Context(), l1.Deployer(), chain::NewTx(tx)));
  l1.Call("eth_sendRawTransaction", "0x" + Bytes2Hex(Must(signed_tx.MarshalBinary())));
  return signed_tx;
}

/// `state` as a state of an earlier version kept it: the transactions of `stage`, which it hadn't
/// recorded, by their hashes alone, and no other.
inline deployer::State KeptByHashes(deployer::State state, std::string_view stage) {
  for (const deployer::RecordedTransaction& tx : state.Transactions) {
    if (tx.Stage == stage) {
      state.SignedTransactions.push_back({.Nonce = tx.Nonce, .Hash = tx.Hash});
    }
  }
  state.Transactions.clear();
  return state;
}

/// A directory whose manager's deploy, the last transaction that a killed run recorded, was signed
/// with `gas`, too little, as a run of an earlier version did while a reorganisation had taken the
/// manager's code out; it waits in the pool alone.
struct StarvedDeploy {
  deployer::State Earlier;    ///< The state that the killed run left.
  chain::Transaction Signed;  ///< The deploy as the run signed it first.
  Hash Starved;               ///< That of the version that waits.
};

inline StarvedDeploy StarveTheRecordedDeploy(const LiveChain& l1, const Workdir& workdir,
                                             uint64_t gas) {
  StarvedDeploy starved;
  KillWhileInThePool(l1, workdir, 2);
  l1.Call("anvil_dropAllTransactions");
  starved.Earlier = workdir.State();
  deployer::RecordedTransaction& deploy = starved.Earlier.Transactions.back();
  EXPECT_THAT(deploy.Stage, testing::StartsWith("deploy-cvchain"));
  starved.Signed = Must(deployer::DecodeRecorded(deploy));
  const chain::Transaction& first = starved.Signed;
  const auto sign = deployer::SignerFnFromBind(deployer::PrivateKeySignerFn(
      Must(deployer::ParsePrivateKey(l1.Key())), BigInt(Anvil::kChainID)));
  const chain::Transaction version =
      Must(sign(Context(), l1.Deployer(),
                chain::NewTx(chain::DynamicFeeTx{.ChainID = BigInt(Anvil::kChainID),
                                                 .Nonce = first.Nonce(),
                                                 .GasTipCap = first.GasTipCap(),
                                                 .GasFeeCap = first.GasFeeCap(),
                                                 .Gas = gas,
                                                 .To = first.To(),
                                                 .Data = first.Data()})));
  const Bytes raw = Must(version.MarshalBinary());
  deploy.Hash = Must(version.Hash());
  deploy.Raw = deployer::GzipBytes(raw);
  starved.Starved = deploy.Hash;
  Must(deployer::WriteState(workdir.Name(), starved.Earlier));
  l1.Call("eth_sendRawTransaction", "0x" + Bytes2Hex(raw));
  EXPECT_EQ(l1.Pending(), 1);
  return starved;
}

/// The same, and then has the node mine what waits, and every transaction from then on.
inline void KillAndMine(const LiveChain& l1, const Workdir& workdir, size_t mined) {
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, mined);
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
}

/// Takes the manager's deploy, the last transaction that a run killed by `KillAndMine` recorded,
/// out of the record, as from a directory copied before that run: L1 then shows it past all that
/// the record holds.
inline void ForgetTheRecordedDeploy(const Workdir& workdir) {
  deployer::State state = workdir.State();
  ASSERT_THAT(state.Transactions.back().Stage, testing::StartsWith("deploy-cvchain"));
  state.Transactions.pop_back();
  Must(deployer::WriteState(workdir.Name(), state));
}

/// More transactions than a deployment sends: what a key sent past a record after as many is no
/// run's of that record.
inline constexpr uint64_t kSentElsewhere = 65;

/// The same, after which the key sent `kSentElsewhere` transfers of nothing, as from elsewhere:
/// only a search of L1 then finds the chain that the deploy made.
inline void ForgetTheDeployAndSendElsewhere(const LiveChain& l1, const Workdir& workdir) {
  ForgetTheRecordedDeploy(workdir);
  for (uint64_t sent = 0; sent < kSentElsewhere; ++sent) {
    l1.Call("eth_sendTransactionSync", eth::CallMsg{.From = l1.Deployer(), .To = l1.Deployer()});
  }
}

/// Runs `apply` through a proxy and kills it at its first request to the node once `state.json`
/// records a chain: that chain is on L1, and the run never comes to its end.
inline void KillOnceAChainIsRecorded(const LiveChain& l1, const Workdir& workdir) {
  std::atomic<const Process*> running = nullptr;
  std::atomic<bool> killed = false;
  const auto kill = [&](const std::string&) {
    const Process* apply = running;
    // Told before the signal, which may end the wait for the program at once.
    if (apply != nullptr && !killed && !workdir.State().Chains.empty()) {
      killed = true;
      apply->Signal(SIGKILL);
    }
  };
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = std::string(kEveryMethod),
                                .Times = Fault::kForGood,
                                .Hold = kill});
  Process apply(workdir.CommandFor({"apply"}, l1.Access("http://" + proxy.Host())));
  running = &apply;
  EXPECT_EQ(apply.Wait().ExitStatus, 128 + SIGKILL);
  EXPECT_TRUE(killed);
}

/// Code that reverts every call with `Error(message)`.
inline std::string Reverter(std::string_view message) {
  const Bytes reason = abi::PackRevert(message);
  const auto size = static_cast<uint8_t>(reason.size());
  const Bytes code = {0x60, size, 0x60, 0x0c, 0x60, 0x00, 0x39, 0x60, size, 0x60, 0x00, 0xfd};
  return "0x" + Bytes2Hex(Concat(code, reason));
}

/// Kills a run while its manager call waits in the pool, drops the call, and has the manager revert
/// every call from then on.
inline void KillAndBreakTheManager(const LiveChain& l1, const Workdir& workdir) {
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 2);
  l1.Call("anvil_dropAllTransactions");
  l1.Call("evm_setAutomine", true);
  const Address manager = workdir.State().ImplementationsDeployment->CvcmProxyAddress;
  l1.Call("anvil_setCode", manager, Reverter("no chains today"));
}

/// Runs `Apply` with `config`, whose node is behind `proxy`, on a clock that skips the run's
/// pauses, and stands still while the node is at work. The clock moves on to the next pause's end
/// once the node has been idle for a while, or at once when as many of the run's threads wait on it
/// as before it last moved: those that it woke have done their work and wait again.
inline Status ApplyThrough(ManualClock& clock, FaultyProxy& proxy,
                           const deployer::ApplyConfig& config) {
  using namespace std::chrono_literals;
  constexpr Duration kWithin = 10s;
  auto run = InBackground([&] { return deployer::Apply(Context(clock), config); });
  size_t waited = 0;
  auto busy = std::chrono::steady_clock::now();
  while (run.wait_for(1ms) != std::future_status::ready) {
    const auto now = std::chrono::steady_clock::now();
    if (!proxy.WasIdle()) {
      busy = now;
    }
    const size_t sleepers = clock.Sleepers(kWithin);
    const bool back = waited > 0 && sleepers >= waited && proxy.IsIdle();
    if (sleepers > 0 && (back || now - busy >= 20ms)) {
      waited = sleepers;
      clock.AdvanceToSleeper(kWithin);
    }
  }
  return run.get();
}

/// The same on a clock of its own.
inline Status ApplyThrough(FaultyProxy& proxy, const deployer::ApplyConfig& config) {
  ManualClock clock;
  return ApplyThrough(clock, proxy, config);
}

/// The same with the key of `l1`, the directory `workdir`, and logging into `log`.
inline Status ApplyThrough(FaultyProxy& proxy, const LiveChain& l1, const Workdir& workdir,
                           const LogCapture& log) {
  return ApplyThrough(proxy, {.L1RPCUrl = "http://" + proxy.Host(),
                              .Workdir = workdir.Name(),
                              .PrivateKey = l1.Key(),
                              .Logger = log.Logger()});
}

}  // namespace cv::test
