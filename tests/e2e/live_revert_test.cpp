#include <csignal>
#include <optional>

#include "base/integers.h"
#include "base/text.h"
#include "crypto/contract_address.h"
#include "deployer/broadcaster/ledger.h"
#include "deployer/signer.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "script/addresses.h"

// What a rerun does after a transaction of ours reverted, or after another account put on L1 a
// contract that a transaction of ours was to create.
namespace cv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

/// Runs `apply` against a node that mines only when told, and kills it once it handed the node the
/// transactions of the stage that deploys the implementations, which begins with a CREATE2: gives
/// that one, or nothing, having failed the test, where the killed run recorded none.
std::optional<chain::Transaction> KillAtTheFirstCreate2(const LiveChain& l1,
                                                        const Workdir& workdir) {
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 1);
  const deployer::State killed = workdir.State();
  const auto first = std::ranges::find_if(killed.Transactions, [](const auto& recorded) {
    return recorded.Stage == "deploy-implementations";
  });
  if (first == killed.Transactions.end()) {
    ADD_FAILURE() << "the killed run recorded no transaction of deploy-implementations";
    return std::nullopt;
  }
  chain::Transaction create2 = Must(deployer::DecodeRecorded(*first));
  EXPECT_EQ(create2.To(), script::DeterministicDeployerAddress);
  return create2;
}

/// Has another account of the node send what `tx` carries, offering more than it does.
void SendFromAnother(const LiveChain& l1, const chain::Transaction& tx) {
  const Address other = HexToAddress(l1.Call("eth_accounts").At(1).Text());
  l1.Call("eth_sendTransaction", eth::CallMsg{.From = other,
                                              .To = tx.To(),
                                              .Gas = tx.Gas(),
                                              .GasFeeCap = tx.GasFeeCap() * 2,
                                              .GasTipCap = tx.GasTipCap() * 2,
                                              .Data = tx.Data()});
}

/// How many of the deployer's transactions to `to` the node mined and succeeded.
uint64_t SucceededThrough(const LiveChain& l1, const Address& to) {
  uint64_t count = 0;
  const uint64_t head = Must(l1.Client().BlockNumber(Context()));
  for (uint64_t number = 0; number <= head; ++number) {
    const json::Value block = l1.Call("eth_getBlockByNumber", fmt::format("{:#x}", number), true);
    for (const json::Value& tx : block["transactions"].Elements()) {
      if (tx["to"].IsNull() || HexToAddress(tx["to"].Text()) != to ||
          HexToAddress(tx["from"].Text()) != l1.Deployer()) {
        continue;
      }
      const json::Value receipt = l1.Call("eth_getTransactionReceipt", tx["hash"].Text());
      count += receipt["status"].Text() == "0x1" ? 1 : 0;
    }
  }
  return count;
}

// The node lost our CREATE2 with the rest of the pool, and another account landed the same one:
// its contract counts as deployed, its nonce is ended by a transfer of nothing, and the rest of the
// stage goes out again as it was signed.
TEST(LiveRevert, TakesTheContractThatAnotherAccountLandedForOursThatWasLost) {
  const LiveChain l1;
  const Workdir workdir;
  const std::optional<chain::Transaction> ours = KillAtTheFirstCreate2(l1, workdir);
  ASSERT_TRUE(ours);
  l1.Call("anvil_dropAllTransactions");
  SendFromAnother(l1, *ours);
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err << rerun.Out;
  EXPECT_THAT(ToLower(rerun.Out), HasSubstr("counts as deployed"));
  EXPECT_THAT(ToLower(rerun.Out), HasSubstr(ToLower(l1.Call("eth_accounts").At(1).Text())));
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.Pending(), 0);
  l1.ExpectTrue(workdir.State());
  ASSERT_EQ(workdir.State().Chains.size(), 1);

  // The lost CREATE2's nonce was ended by a transfer of nothing, and the rest of the stage went out
  // again at its own nonces: as many transactions as an undisturbed run.
  const uint64_t mined = l1.Mined();
  EXPECT_EQ(mined, kOneChainTxs);
  const Outcome again = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(again.ExitStatus, 0) << again.Err;
  EXPECT_EQ(l1.Mined(), mined);
}

// The rerun that ends the lost CREATE2's nonce by a transfer of nothing is killed once it handed
// that to the node, which then mines it or drops it: the next run finishes.
TEST(LiveRevert, FinishesWhereARerunWasKilledBeforeItsTransfersOfNothingWereMined) {
  for (const bool dropped : {true, false}) {
    SCOPED_TRACE(dropped ? "the pool dropped" : "the pool kept");
    const LiveChain l1;
    const Workdir workdir;
    const std::optional<chain::Transaction> ours = KillAtTheFirstCreate2(l1, workdir);
    ASSERT_TRUE(ours);
    l1.Call("anvil_dropAllTransactions");
    SendFromAnother(l1, *ours);
    l1.Call("anvil_mine", "0x1");
    {
      WatchedApply apply(workdir, l1.Access());
      ASSERT_TRUE(apply.ReadLine("replaced by a transfer of nothing"));
      ASSERT_TRUE(apply.AwaitHeld());
      apply.Signal(SIGKILL);
      EXPECT_EQ(apply.Wait().ExitStatus, 128 + SIGKILL);
    }
    ASSERT_EQ(l1.Pending(), 1);
    if (dropped) {
      l1.Call("anvil_dropAllTransactions");
    }
    l1.Call("evm_setAutomine", true);
    l1.Call("anvil_mine", "0x1");

    const Outcome rerun = workdir.Run({"apply"}, l1.Access());
    EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
    EXPECT_EQ(l1.Reverted(), 0);
    EXPECT_EQ(l1.Pending(), 0);
    l1.ExpectTrue(workdir.State());
    const uint64_t mined = l1.Mined();
    const Outcome again = workdir.Run({"apply"}, l1.Access());
    EXPECT_EQ(again.ExitStatus, 0) << again.Err;
    EXPECT_EQ(l1.Mined(), mined);
  }
}

// Ours waited while another account's went first: ours reverted, and its contract counts as
// deployed, in the run that sees it revert and in the rerun.
TEST(LiveRevert, TakesTheContractOfACreate2ThatRevertedSinceAnotherAccountWasFirst) {
  const LiveChain l1;
  const Workdir workdir;
  const std::optional<chain::Transaction> ours = KillAtTheFirstCreate2(l1, workdir);
  ASSERT_TRUE(ours);
  SendFromAnother(l1, *ours);
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
  ASSERT_EQ(l1.Reverted(), 1);

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_THAT(rerun.Out, HasSubstr("counts as deployed"));
  EXPECT_EQ(l1.Reverted(), 1);
  l1.ExpectTrue(workdir.State());
  ASSERT_EQ(workdir.State().Chains.size(), 1);
}

/// What has transactions of a stage revert once they are mined, and what has them go through
/// again, if anything must.
struct Breakage {
  std::string_view Name;
  /// Breaks L1 under the stage whose transactions wait in the pool; gives what mends it.
  std::function<std::function<void()>(const LiveChain&)> Break;
  std::string_view Reason;  ///< What the rerun names as the reason of the first that reverted.
};

// A stage whose transactions reverted on L1 runs again from the account's count once the cause is
// gone, keeping what they did, and the rerun says why they reverted.
TEST(LiveRevert, RunsAStageAgainOnceWhatMadeItRevertIsGone) {
  const Breakage breakages[] = {
      // Every CREATE2 of the stage reverts, and the plan refuses until the deployer is back.
      {"the deterministic deployer",
       [](const LiveChain& l1) -> std::function<void()> {
         const json::Value code =
             l1.Call("eth_getCode", script::DeterministicDeployerAddress, "latest");
         l1.Call("anvil_setCode", script::DeterministicDeployerAddress,
                 Reverter("no deploys today"));
         return
             [&l1, code] { l1.Call("anvil_setCode", script::DeterministicDeployerAddress, code); };
       },
       "no deploys today"},
      // The stage's last creation finds code where it creates, after its CREATE2s went through,
      // which the block before doesn't show, but the node's replay of it in its block does: the
      // rerun creates it at a new nonce.
      {"the address of the stage's last creation",
       [](const LiveChain& l1) -> std::function<void()> {
         l1.Call("anvil_setCode", crypto::CreateAddress(l1.Deployer(), kTessaranTxs + 11),
                 Reverter("taken"));
         return nullptr;
       },
       "reason=CreateCollision"},
  };
  for (const Breakage& breakage : breakages) {
    SCOPED_TRACE(breakage.Name);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    KillWhileInThePool(l1, workdir, 1);
    const std::function<void()> mend = breakage.Break(l1);
    l1.Call("anvil_mine", "0x1");
    l1.Call("evm_setAutomine", true);
    const uint64_t reverted = l1.Reverted();
    ASSERT_GT(reverted, 0);

    if (mend) {
      // While the cause stays, the plan refuses, and sends nothing.
      const uint64_t mined = l1.Mined();
      ExpectRefusal(workdir, {"apply"}, std::string(breakage.Reason), l1.Access());
      EXPECT_EQ(l1.Mined(), mined);
      mend();
    }
    const Outcome rerun = workdir.Run({"apply"}, l1.Access());
    EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
    EXPECT_THAT(rerun.Out, HasSubstr("the stage goes on after the account's count"));
    EXPECT_THAT(rerun.Out, HasSubstr(breakage.Reason)) << rerun.Out;
    EXPECT_EQ(l1.Reverted(), reverted);
    l1.ExpectTrue(workdir.State());
    ASSERT_EQ(workdir.State().Chains.size(), 1);

    // And the directory stays finished.
    const uint64_t mined = l1.Mined();
    const Outcome again = workdir.Run({"apply"}, l1.Access());
    EXPECT_EQ(again.ExitStatus, 0) << again.Err;
    EXPECT_EQ(l1.Mined(), mined);
  }
}

/// A way in which a killed run's stage that deploys the implementations, handed to the node in
/// full, fails on L1 while the node mines it, the cause gone after that block.
struct StageFailure {
  std::string_view Name;
  std::function<void(const LiveChain&)> Fail;
};

// A stage failed on L1 for one block and a rerun finished it; then the state that the stopped run
// left is put back. What L1 shows that the account did after that record is the rerun's, and the
// scripts make it the same: the next rerun pays for none of it again, deploys no second chain, and
// ends, if it ends well, with the documents of the chain that L1 holds for the directory.
TEST(LiveRevert, PaysNothingAgainWhereTheStateOfAStageThatFailedIsPutBack) {
  const StageFailure failures[] = {
      {"every CREATE2 of the stage reverts",
       [](const LiveChain& l1) {
         const std::string code(
             l1.Call("eth_getCode", script::DeterministicDeployerAddress, "latest").Text());
         l1.Call("anvil_setCode", script::DeterministicDeployerAddress, Reverter("not now"));
         l1.Call("anvil_mine", "0x1");
         l1.Call("anvil_setCode", script::DeterministicDeployerAddress, code);
       }},
      {"the stage's last creation finds code where it creates",
       [](const LiveChain& l1) {
         l1.Call("anvil_setCode", crypto::CreateAddress(l1.Deployer(), kTessaranTxs + 11),
                 Reverter("taken"));
         l1.Call("anvil_mine", "0x1");
       }},
  };
  for (const StageFailure& failure : failures) {
    SCOPED_TRACE(failure.Name);
    const LiveChain l1;
    const Workdir workdir;
    ASSERT_TRUE(KillAtTheFirstCreate2(l1, workdir));
    failure.Fail(l1);
    l1.Call("evm_setAutomine", true);
    const deployer::State stopped = workdir.State();
    // On a clock that skips the pauses in which a taken nonce is asked about again.
    FaultyProxy sound(l1.HTTP(), {.Times = 0});
    const LogCapture log;
    ASSERT_OK(ApplyThrough(sound, l1, workdir, log));
    const std::string inspected = workdir.Output({"inspect", "l1", "901"});
    const uint64_t mined = l1.Mined();

    Must(deployer::WriteState(workdir.Name(), stopped));
    const Status rerun = ApplyThrough(sound, l1, workdir, log);
    EXPECT_EQ(l1.Mined(), mined);
    EXPECT_EQ(l1.ChainsDeployed(), 1);
    if (rerun) {
      EXPECT_EQ(workdir.Output({"inspect", "l1", "901"}), inspected);
    }
  }
}

// While the run waits, the node drops our CREATE2 from its pool, and another account lands the
// same: ours is not published again, which would only revert and burn its gas, and a plain rerun
// finishes.
TEST(LiveRevert, PublishesNoCreate2AgainThatAnotherAccountLandedWhileTheRunWaited) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  constexpr const char* kSendRaw = "eth_sendRawTransaction";
  constexpr uint64_t kFirstCreate2 = kProbeSends + kTessaranTxs;
  FaultyProxy evict(l1.HTTP(),
                    {.Mishap = Mishap::kEviction, .Method = kSendRaw, .Spared = kFirstCreate2});
  std::atomic<uint64_t> sends = 0;
  FaultyProxy front("http://" + evict.Host(), {.Mishap = Mishap::kHeld,
                                               .Method = kSendRaw,
                                               .Times = Fault::kForGood,
                                               .Hold = [&](const std::string& request) {
                                                 if (sends++ != kFirstCreate2) {
                                                   return;
                                                 }
                                                 chain::Transaction ours;
                                                 const Bytes raw =
                                                     FromHex(JSON(request)["params"].At(0).Text());
                                                 ASSERT_OK(ours.UnmarshalBinary(raw));
                                                 SendFromAnother(l1, ours);
                                               }});
  const LogCapture log;
  const Status run = ApplyThrough(front, l1, workdir, log);
  EXPECT_TRUE(evict.HasStruck());
  EXPECT_THAT(run, FailsWith(HasSubstr("was not published again: the contract that it creates")));
  EXPECT_EQ(l1.Reverted(), 0) << log.Text();

  // The rerun replaces what of the stage still waits by transfers of nothing, and the stage runs
  // again after them. A node that mines at once may mine a version that waited first, once the
  // nonce below it is filled: then the stage finds L1 changed since the plan, and sends nothing,
  // and the next run finishes.
  Outcome rerun = workdir.Run({"apply"}, l1.Access());
  if (rerun.ExitStatus != 0) {
    EXPECT_THAT(rerun.Err, HasSubstr("L1 changed since the plan was made"));
    rerun = workdir.Run({"apply"}, l1.Access());
  }
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_THAT(rerun.Out + rerun.Err, Not(HasSubstr("waits in the node's pool")));
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.Pending(), 0);
  l1.ExpectTrue(workdir.State());
  // Each CREATE2 went through once, ours or the other account's.
  EXPECT_EQ(SucceededThrough(l1, script::DeterministicDeployerAddress), kImplementationsTxs - 4);
}

// A reorganisation took out the last CREATE2 of a finished stage and what came after, and another
// account landed the same CREATE2: the rerun counts it as deployed, and ends its nonce with a
// transfer of nothing rather than publish ours again, which would only revert.
TEST(LiveRevert, TakesTheContractOfAFinishedStagesCreate2ThatAnotherAccountLandedAfterAReorg) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  workdir.Output({"apply"}, l1.Access());
  const deployer::State finished = workdir.State();
  const auto last = std::ranges::find_if(finished.Transactions, [](const auto& recorded) {
    return recorded.Nonce == kTessaranTxs + 10;
  });
  ASSERT_NE(last, finished.Transactions.end());
  const chain::Transaction create2 = Must(deployer::DecodeRecorded(*last));
  ASSERT_EQ(create2.To(), script::DeterministicDeployerAddress);
  const json::Value mined = l1.Call("eth_getTransactionByHash", last->Hash);
  const uint64_t block = ParseUint64(mined["blockNumber"].Text()).value();
  const uint64_t head = Must(l1.Client().BlockNumber(Context()));
  l1.Call("anvil_reorg", head - block + 1, std::vector<std::string>());
  ASSERT_EQ(l1.Mined(), kTessaranTxs + 10);
  l1.Call("anvil_dropAllTransactions");
  SendFromAnother(l1, create2);
  ASSERT_EQ(l1.Reverted(), 0);

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_THAT(rerun.Out, HasSubstr("counts as deployed, and its nonce is ended by a transfer of "
                                   "nothing"));
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// A rerun that runs a stage again is killed part way, and the next finishes: what either made on
// L1 stays, and nothing is paid for twice.
TEST(LiveRevert, FinishesAStageThatRanAgainAndWasKilledPartWay) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 1);
  const json::Value code = l1.Call("eth_getCode", script::DeterministicDeployerAddress, "latest");
  l1.Call("anvil_setCode", script::DeterministicDeployerAddress, Reverter("no deploys today"));
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
  l1.Call("anvil_setCode", script::DeterministicDeployerAddress, code);
  const uint64_t reverted = l1.Reverted();
  const uint64_t mined = l1.Mined();

  // The first rerun is killed within the stage's CREATE2s, and the next within what comes after
  // them: the node holds what each was let hand it, and nothing after.
  uint64_t held = mined;
  for (const int published : {11, 2}) {
    WatchedApply apply(workdir, l1.Access());
    for (int line = 0; line < published; ++line) {
      ASSERT_TRUE(apply.AwaitHeld());
    }
    apply.Signal(SIGKILL);
    EXPECT_EQ(apply.Wait().ExitStatus, 128 + SIGKILL);
    held += published;
    ASSERT_EQ(Must(l1.Client().PendingNonceAt(Context(), l1.Deployer())), held);
  }
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Reverted(), reverted);
  EXPECT_EQ(l1.Pending(), 0);
  l1.ExpectTrue(workdir.State());
  // Each CREATE2 went through once. The proxy that the stage creates from the account, at an
  // address that follows the nonce, and its two calls to it, go again in each run that gets to
  // them; and the chain once.
  EXPECT_EQ(SucceededThrough(l1, script::DeterministicDeployerAddress), kImplementationsTxs - 3);
  const uint64_t finished = l1.Mined();
  EXPECT_GE(finished, mined + kImplementationsTxs + 1);
  EXPECT_LE(finished, mined + kImplementationsTxs + 1 + 3 * 2);
  const Outcome again = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(again.ExitStatus, 0) << again.Err;
  EXPECT_EQ(l1.Mined(), finished);
}

/// Publishes the bytes that the record of `workdir` holds for `nonce`, the first version there, as
/// whoever kept a copy of what was signed may.
void PublishRecorded(const LiveChain& l1, const Workdir& workdir, uint64_t nonce) {
  const deployer::State state = workdir.State();
  const auto recorded =
      std::ranges::find(state.Transactions, nonce, &deployer::RecordedTransaction::Nonce);
  ASSERT_NE(recorded, state.Transactions.end());
  l1.Call("eth_sendRawTransaction",
          "0x" + Bytes2Hex(Must(Must(deployer::DecodeRecorded(*recorded)).MarshalBinary())));
}

/// The balance of `account` on L1, in hexadecimal.
std::string BalanceOf(const LiveChain& l1, const Address& account) {
  return std::string(l1.Call("eth_getBalance", account, "latest").Text());
}

/// The account that the stage which deploys the implementations pays, in the bundle that does.
Address Payee(const Workdir& workdir) {
  for (const deployer::RecordedTransaction& recorded : workdir.State().Transactions) {
    if (const chain::Transaction tx = Must(deployer::DecodeRecorded(recorded)); tx.Value() > 0) {
      return tx.To().value();
    }
  }
  ADD_FAILURE() << "no payment recorded";
  return {};
}

/// The transactions of the stage that pays an account in the bundle that does.
constexpr uint64_t kPayingStage = kImplementationsTxs + 1;

/// Runs `apply` of the bundle whose implementations stage pays an account, kills it while that
/// stage waits in the pool, and has the node drop the pool. Where `landed`, another account then
/// lands the stage's first CREATE2, so that the stage runs again.
void KillThePayingStage(const LiveChain& l1, const Workdir& workdir, bool landed) {
  l1.Init(workdir, "901", Workdir::LocatorOf(ForgeDir("value") / "forge-artifacts"));
  KillWhileInThePool(l1, workdir, 1, {kTessaranTxs, kPayingStage, 1});
  l1.Call("anvil_dropAllTransactions");
  if (landed) {
    const deployer::State killed = workdir.State();
    const auto first =
        std::ranges::find(killed.Transactions, kTessaranTxs, &deployer::RecordedTransaction::Nonce);
    ASSERT_NE(first, killed.Transactions.end());
    SendFromAnother(l1, Must(deployer::DecodeRecorded(*first)));
    l1.Call("anvil_mine", "0x1");
  }
}

// The node lost the stage that pays an account, and another account landed its first CREATE2: the
// rerun replaces that one by a transfer of nothing, and is killed before it is mined. Whoever kept
// the lost ones' bytes publishes them, and the node mines them, the CREATE2 in the place of its
// transfer. The stage then goes on from them, and pays once.
TEST(LiveRevert, PaysOnceWhereTheTransactionsThatARerunReplacedAreMinedAfterAll) {
  const LiveChain l1;
  const Workdir workdir;
  KillThePayingStage(l1, workdir, /*landed=*/true);
  {
    WatchedApply apply(workdir, l1.Access());
    ASSERT_TRUE(apply.ReadLine("replaced by a transfer of nothing"));
    ASSERT_TRUE(apply.AwaitHeld());
    apply.Signal(SIGKILL);
    EXPECT_EQ(apply.Wait().ExitStatus, 128 + SIGKILL);
  }
  l1.Call("anvil_dropAllTransactions");
  for (uint64_t nonce = kTessaranTxs; nonce < kTessaranTxs + kPayingStage; ++nonce) {
    PublishRecorded(l1, workdir, nonce);
  }
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
  const Address payee = Payee(workdir);
  ASSERT_EQ(BalanceOf(l1, payee), "0xde0b6b3a7640000");
  const uint64_t reverted = l1.Reverted();  // the first CREATE2, whose contract was there

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(BalanceOf(l1, payee), "0xde0b6b3a7640000");
  EXPECT_EQ(l1.Reverted(), reverted);
  l1.ExpectTrue(workdir.State());
}

// The stage that pays an account runs again, and whoever kept the bytes of its payment has the
// node hold it, queued behind the lost nonces below it. The transfers of nothing that end those
// let the payment in before its own: the stages then go on from what L1 holds by a plan made
// again, and pay once.
TEST(LiveRevert, PlansAgainWhereAVersionThatWasToBeReplacedIsMinedInstead) {
  const LiveChain l1;
  const Workdir workdir;
  KillThePayingStage(l1, workdir, /*landed=*/true);
  const deployer::State killed = workdir.State();
  const auto payment = std::ranges::find_if(killed.Transactions, [](const auto& recorded) {
    return Must(deployer::DecodeRecorded(recorded)).Value() > 0;
  });
  ASSERT_NE(payment, killed.Transactions.end());
  PublishRecorded(l1, workdir, payment->Nonce);
  l1.Call("evm_setAutomine", true);
  const Address payee = Payee(workdir);
  ASSERT_EQ(BalanceOf(l1, payee), "0x0");

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(BalanceOf(l1, payee), "0xde0b6b3a7640000");
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.Pending(), 0);
  l1.ExpectTrue(workdir.State());
}

// A state that an earlier version wrote marks the versions of a stage that ran again dropped, and
// let the new run take their nonces. Whoever kept their bytes publishes them, and the node mines
// them: what they did, a payment among it, is the stage's, and the rerun pays nobody twice.
TEST(LiveRevert, KeepsWhatTheDroppedVersionsOfAnEarlierVersionsRunDidOnL1) {
  const LiveChain l1;
  const Workdir workdir;
  KillThePayingStage(l1, workdir, /*landed=*/false);
  deployer::State earlier = workdir.State();
  for (deployer::RecordedTransaction& recorded : earlier.Transactions) {
    recorded.Dropped = recorded.Nonce >= kTessaranTxs;
  }
  Must(deployer::WriteState(workdir.Name(), earlier));
  for (uint64_t nonce = kTessaranTxs; nonce < kTessaranTxs + kPayingStage; ++nonce) {
    PublishRecorded(l1, workdir, nonce);
  }
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
  const Address payee = Payee(workdir);
  ASSERT_EQ(BalanceOf(l1, payee), "0xde0b6b3a7640000");

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_THAT(rerun.Out, Not(HasSubstr("record doesn't hold")));
  EXPECT_EQ(BalanceOf(l1, payee), "0xde0b6b3a7640000");
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// A state that an earlier version wrote after a stage ran again a nonce shorter: the next stage
// signed at the last nonce that the stage had left to a version since dropped. Whoever kept that
// version's bytes has the node mine it. The later stage runs again from the account's count, and
// the rerun finishes.
TEST(LiveRevert, RunsAgainALaterStageWhoseNonceADroppedVersionTookAfterAll) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 1);
  l1.Call("anvil_dropAllTransactions");
  constexpr uint64_t kLast = kTessaranTxs + kImplementationsTxs - 1;
  deployer::State earlier = workdir.State();
  const deployer::RecordedTransaction last = earlier.Transactions.back();
  ASSERT_EQ(last.Nonce, kLast);
  for (deployer::RecordedTransaction& recorded : earlier.Transactions) {
    recorded.Dropped = recorded.Nonce >= kTessaranTxs;
  }
  // The chain's stage signed at that nonce.
  const chain::Transaction dropped = Must(deployer::DecodeRecorded(last));
  const auto sign = deployer::SignerFnFromBind(deployer::PrivateKeySignerFn(
      Must(deployer::ParsePrivateKey(l1.Key())), BigInt(Anvil::kChainID)));
  const chain::Transaction chains =
      Must(sign(Context(), l1.Deployer(),
                chain::NewTx(chain::DynamicFeeTx{.ChainID = BigInt(Anvil::kChainID),
                                                 .Nonce = kLast,
                                                 .GasTipCap = dropped.GasTipCap(),
                                                 .GasFeeCap = dropped.GasFeeCap(),
                                                 .Gas = 100'000,
                                                 .To = l1.Deployer(),
                                                 .Data = {1}})));
  earlier.Transactions.push_back({.Nonce = kLast,
                                  .Stage = "deploy-cvchain-0x" + std::string(61, '0') + "385",
                                  .Hash = Must(chains.Hash()),
                                  .Raw = deployer::GzipBytes(Must(chains.MarshalBinary()))});
  Must(deployer::WriteState(workdir.Name(), earlier));
  for (uint64_t nonce = kTessaranTxs; nonce <= kLast; ++nonce) {
    PublishRecorded(l1, workdir, nonce);
  }
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
  ASSERT_EQ(l1.Mined(), kLast + 1);
  const uint64_t reverted = l1.Reverted();

  // A replica that lags may give no receipt at a nonce below the count yet: on the test's clock.
  FaultyProxy sound(l1.HTTP(), {.Times = 0});
  const LogCapture log;
  EXPECT_OK(ApplyThrough(sound, l1, workdir, log));
  EXPECT_THAT(log.Text(), HasSubstr("taken on L1 by a transaction that an earlier run dropped"));
  EXPECT_EQ(l1.Reverted(), reverted);
  EXPECT_EQ(l1.Pending(), 0);
  l1.ExpectTrue(workdir.State());
  ASSERT_EQ(workdir.State().Chains.size(), 1);
}

// The stage that deploys the implementations pays an account, and its last creation reverts: the
// rerun runs the stage again, and pays nobody twice.
TEST(LiveRevert, PaysAnAccountOnceWhereItsStageRunsAgain) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Workdir::LocatorOf(ForgeDir("value") / "forge-artifacts"));
  KillWhileInThePool(l1, workdir, 1, {kTessaranTxs, kImplementationsTxs + 1, 1});
  const Address payee = Payee(workdir);
  l1.Call("anvil_setCode", crypto::CreateAddress(l1.Deployer(), kTessaranTxs + 12),
          Reverter("taken"));
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
  ASSERT_GT(l1.Reverted(), 0);
  const std::string paid = BalanceOf(l1, payee);

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_THAT(rerun.Out, HasSubstr("the stage goes on after the account's count"));
  EXPECT_EQ(BalanceOf(l1, payee), paid);
  l1.ExpectTrue(workdir.State());
}

/// The account that a bundle pays by the name that its scripts hash.
Address Paid(std::string_view name) {
  const Hash hash = Keccak256(AsBytes(name));
  return BytesToAddress(ByteView(hash).last(sizeof(Address)));
}

/// What a work directory's state records of the contracts it deployed, as the documents name them.
std::pair<deployer::ImplementationsDeployment, deployer::ChainDeployment> DeployedIn(
    const deployer::State& state) {
  EXPECT_EQ(state.Chains.size(), 1);
  return {state.ImplementationsDeployment.value_or(deployer::ImplementationsDeployment{}),
          state.Chains.empty() ? deployer::ChainDeployment{}
                               : static_cast<const deployer::ChainDeployment&>(state.Chains[0])};
}

// The stage's last call, a payment, reverts on L1 after the plan, and the cause goes away: the
// rerun takes up all that the stage did before it, the manager's proxy, a plain creation, at its
// address, and the payment before, and makes only that call again. The chain is where an
// undisturbed run puts it, at one transaction more.
TEST(LiveRevert, MakesOnlyTheCallThatRevertedAgain) {
  const std::string bundle = Workdir::LocatorOf(ForgeDir("late_payments") / "forge-artifacts");
  constexpr uint64_t kStage = kImplementationsTxs + 2;
  const LiveChain undisturbed;
  const Workdir reference;
  undisturbed.Init(reference, "901", bundle);
  const Outcome first = reference.Run({"apply"}, undisturbed.Access());
  ASSERT_EQ(first.ExitStatus, 0) << first.Err;

  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", bundle);
  KillWhileInThePool(l1, workdir, 1, {kTessaranTxs, kStage, 1});
  const Address keeper = Paid("a keeper");
  l1.Call("anvil_setCode", keeper, Reverter("not yet"));
  l1.Call("anvil_mine", "0x1");
  l1.Call("anvil_setCode", keeper, "0x");
  l1.Call("evm_setAutomine", true);
  ASSERT_EQ(l1.Reverted(), 1);

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_THAT(rerun.Out, HasSubstr("revert: not yet"));
  EXPECT_THAT(rerun.Out, HasSubstr("the stage goes on after the account's count"));
  EXPECT_EQ(l1.Reverted(), 1);
  EXPECT_EQ(l1.Mined(), undisturbed.Mined() + 1);
  EXPECT_EQ(BalanceOf(l1, Paid("an operator")), "0xde0b6b3a7640000");
  EXPECT_EQ(BalanceOf(l1, keeper), "0xde0b6b3a7640000");
  EXPECT_EQ(DeployedIn(workdir.State()), DeployedIn(reference.State()));
  l1.ExpectTrue(workdir.State());

  const uint64_t mined = l1.Mined();
  const Outcome again = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(again.ExitStatus, 0) << again.Err;
  EXPECT_EQ(l1.Mined(), mined);
}

/// Runs `apply` with `access`, and kills it once the node holds `held` transactions of its own.
void KillOnceHeld(const Workdir& workdir, const Variables& access, int held) {
  WatchedApply apply(workdir, access);
  for (int line = 0; line < held; ++line) {
    ASSERT_TRUE(apply.AwaitHeld());
  }
  apply.Signal(SIGKILL);
  EXPECT_EQ(apply.Wait().ExitStatus, 128 + SIGKILL);
}

/// Has another sender take a nonce in the middle of the first stage of `workdir` while the node had
/// lost what came after it, so that a rerun ends those nonces by transfers of nothing before it
/// signs anything new.
void TakeANonceBeforeLostOnes(const LiveChain& l1, const Workdir& workdir) {
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 0);
  l1.Call("anvil_dropAllTransactions");
  for (uint64_t nonce = 0; nonce < 3; ++nonce) {
    PublishRecorded(l1, workdir, nonce);
  }
  TakeTheNonceAndMine(l1, 3, /*cancel=*/false);
  ASSERT_EQ(l1.Mined(), 4);
}

/// How many transactions a rerun after `TakeANonceBeforeLostOnes` mines where nothing stops it.
uint64_t MinedByAnUndisturbedRerunOfALostNonce() {
  const LiveChain l1;
  const Workdir workdir;
  TakeANonceBeforeLostOnes(l1, workdir);
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  return l1.Mined();
}

/// A plain rerun finishes, with `undisturbed` transactions mined and none reverted.
void ExpectFinishedAsUndisturbed(const LiveChain& l1, const Workdir& workdir,
                                 uint64_t undisturbed) {
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Mined(), undisturbed);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// The rerun that ends the lost nonces is killed once the node holds its first transfer, and the
// node loses its pool, as one that restarts, while L1 goes on: a plain rerun still finishes, with
// what an undisturbed rerun mines, and nothing of ours reverts.
TEST(LiveRevert, FinishesWhereTheNodeLostTheTransfersOfNothingOfAKilledRerun) {
  const uint64_t undisturbed = MinedByAnUndisturbedRerunOfALostNonce();
  const LiveChain l1;
  const Workdir workdir;
  TakeANonceBeforeLostOnes(l1, workdir);
  l1.Call("evm_setAutomine", false);
  KillOnceHeld(workdir, l1.Access(), 1);
  l1.Call("anvil_dropAllTransactions");
  // L1 goes on meanwhile: its blocks no longer hold the other sender's high tip.
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
  ExpectFinishedAsUndisturbed(l1, workdir, undisturbed);
}

// The rerun that ends the lost nonces is killed once the node mined three of its transfers, and
// the next likewise, once it mined the last transfer and the first two of the stage that it makes
// anew: a plain rerun finishes with what an undisturbed rerun mines, making nothing twice.
TEST(LiveRevert, MakesNothingTwiceAfterTwoKilledRerunsThatEndedLostNonces) {
  const uint64_t undisturbed = MinedByAnUndisturbedRerunOfALostNonce();
  const LiveChain l1;
  const Workdir workdir;
  TakeANonceBeforeLostOnes(l1, workdir);
  for (int killed = 0; killed < 2; ++killed) {
    KillOnceHeld(workdir, l1.Access(), 3);
  }
  ExpectFinishedAsUndisturbed(l1, workdir, undisturbed);
}

/// Runs `apply` until the directory records a chain, twice at most, each run expected to finish
/// it; then expects `mined` transactions of the deployer, `reverted` of them reverted, nothing
/// waiting, and code at every recorded address.
void ExpectFinishedByReruns(const LiveChain& l1, const Workdir& workdir, uint64_t mined,
                            uint64_t reverted, const Variables& access) {
  for (int run = 0; run < 2 && workdir.State().Chains.empty(); ++run) {
    const Outcome rerun = workdir.Run({"apply"}, access);
    EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  }
  EXPECT_EQ(l1.Reverted(), reverted);
  EXPECT_EQ(l1.Pending(), 0);
  EXPECT_EQ(l1.Mined(), mined);
  l1.ExpectTrue(workdir.State());
}

/// The bundle whose implementations stage pays two accounts once the manager is in place, and the
/// transactions of that stage: its creations, the manager's proxy and its two calls, and the two
/// payments, the operator's and then the keeper's.
std::string LatePayments() {
  return Workdir::LocatorOf(ForgeDir("late_payments") / "forge-artifacts");
}
constexpr uint64_t kLateStage = kImplementationsTxs + 2;
constexpr uint64_t kOperatorPaid = kTessaranTxs + kLateStage - 2;

/// A finished run of the bundle that pays late, on a node of its own: what an undisturbed run
/// deploys, and how many transactions it takes.
struct Undisturbed {
  Undisturbed() {
    l1.Init(workdir, "901", LatePayments());
    const Outcome run = workdir.Run({"apply"}, l1.Access());
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
  }
  LiveChain l1;
  Workdir workdir;
};

/// Runs `apply` of the bundle that pays late, kills it while the stage that pays waits in the pool,
/// and has the payments to `reverting` revert when the node mines it.
void KillTheLatePayments(const LiveChain& l1, const Workdir& workdir,
                         std::initializer_list<std::string_view> reverting) {
  l1.Init(workdir, "901", LatePayments());
  KillWhileInThePool(l1, workdir, 1, {kTessaranTxs, kLateStage, 1});
  for (const std::string_view name : reverting) {
    l1.Call("anvil_setCode", Paid(name), Reverter("not yet"));
  }
  l1.Call("anvil_mine", "0x1");
  for (const std::string_view name : reverting) {
    l1.Call("anvil_setCode", Paid(name), "0x");
  }
  l1.Call("evm_setAutomine", true);
  EXPECT_EQ(l1.Reverted(), reverting.size());
}

// The keeper's payment, the stage's last, reverts on L1 and the cause goes away; then the key's
// holder sends transactions of their own by hand, and the rerun goes through a node that gives no
// replay. Those create nothing of the stage's and call nothing of it, and ran on nothing that the
// failure left: what they changed decides nothing of what the stage keeps. Nor does a read of the
// manager through its proxy, which the scripts make nothing like, whether the node replays it or
// never answers its replay. The rerun makes only the payment again, and every contract of the
// stage keeps its address.
TEST(LiveRevert, MakesOnlyTheCallThatRevertedAgainAfterTransactionsByHandOnANodeWithoutReplay) {
  // A contract whose code is a single STOP, and a wei to another; each from the key.
  const eth::CallMsg creation = {.Data = {0x60, 0x01, 0x60, 0x00, 0xf3}};
  const eth::CallMsg transfer = {.To = BigToAddress(0xabcd), .Value = BigInt(1)};
  // A read of the manager through its proxy, a contract of the stage, sent as a transaction: it
  // changes nothing, and the scripts make nothing like it.
  const Hash getter = Keccak256(AsBytes("tessaranConfig()"));
  const eth::CallMsg look = {.Data = Bytes(getter.begin(), getter.begin() + 4)};
  const Fault unanswered = {
      .Mishap = Mishap::kHTTPError, .Method = "debug_traceTransaction", .Times = Fault::kForGood};
  const struct {
    std::string_view Name;
    std::vector<eth::CallMsg> ByHand;
    Fault Node;
  } cases[] = {
      {"a contract of their own, on a node that doesn't replay", {creation}, kNoReplay},
      {"two transfers, on a node that never answers a replay", {transfer, transfer}, unanswered},
      {"a read of the manager's proxy, on a node that replays", {look}, {.Method = "web3_sha3"}},
      {"a read of the manager's proxy, on a node that never answers a replay", {look}, unanswered},
  };
  const Undisturbed undisturbed;
  for (const auto& [name, by_hand, fault] : cases) {
    SCOPED_TRACE(name);
    const LiveChain l1;
    const Workdir workdir;
    KillTheLatePayments(l1, workdir, {"a keeper"});
    for (eth::CallMsg tx : by_hand) {
      tx.From = l1.Deployer();
      if (tx.Data == look.Data) {
        tx.To = crypto::CreateAddress(l1.Deployer(), kTessaranTxs + 11);
      }
      const json::Value receipt = l1.Call("eth_sendTransactionSync", tx);
      ASSERT_EQ(receipt["status"].Text(), "0x1");
    }

    FaultyProxy node(l1.HTTP(), fault);
    const LogCapture log;
    EXPECT_OK(ApplyThrough(node, l1, workdir, log));
    EXPECT_EQ(l1.Reverted(), 1);
    EXPECT_EQ(l1.Mined(), undisturbed.l1.Mined() + 1 + by_hand.size());
    EXPECT_EQ(BalanceOf(l1, Paid("a keeper")), "0xde0b6b3a7640000");
    EXPECT_EQ(DeployedIn(workdir.State()), DeployedIn(undisturbed.workdir.State()));
    l1.ExpectTrue(workdir.State());
  }
}

// A run killed while the stage that pays waits in the pool, which the node then mines whole; then
// the key's holder calls the manager's proxy by hand, once with what the manager doesn't know,
// which reverts, and once to read it. Nothing of the deployment failed, and the scripts make
// nothing like either: a plain rerun finishes with the chain of an undisturbed run, whether the
// node replays those calls or never answers their replay.
TEST(LiveRevert, FinishesAKilledRunAfterCallsByHandToTheStagesProxyOnANodeThatNeverAnswersAReplay) {
  const Hash getter = Keccak256(AsBytes("tessaranConfig()"));
  const Undisturbed undisturbed;
  const struct {
    std::string_view Name;
    Fault Node;
  } cases[] = {{"a node that replays", {.Method = "web3_sha3"}},
               {"a node that never answers a replay",
                {.Mishap = Mishap::kHTTPError,
                 .Method = "debug_traceTransaction",
                 .Times = Fault::kForGood}}};
  for (const auto& [name, fault] : cases) {
    SCOPED_TRACE(name);
    const LiveChain l1;
    const Workdir workdir;
    KillTheLatePayments(l1, workdir, {});
    const Address proxy = crypto::CreateAddress(l1.Deployer(), kTessaranTxs + 11);
    const struct {
      Bytes Data;
      std::string_view Status;
    } by_hand[] = {{{0xde, 0xad, 0xbe, 0xef}, "0x0"},
                   {Bytes(getter.begin(), getter.begin() + 4), "0x1"}};
    for (const auto& [data, status] : by_hand) {
      const json::Value receipt =
          l1.Call("eth_sendTransactionSync",
                  eth::CallMsg{.From = l1.Deployer(), .To = proxy, .Gas = 100'000, .Data = data});
      ASSERT_EQ(receipt["status"].Text(), status);
    }

    FaultyProxy node(l1.HTTP(), fault);
    const LogCapture log;
    EXPECT_OK(ApplyThrough(node, l1, workdir, log));
    EXPECT_EQ(l1.Reverted(), 1);
    EXPECT_EQ(l1.Mined(), undisturbed.l1.Mined() + std::size(by_hand));
    EXPECT_EQ(DeployedIn(workdir.State()), DeployedIn(undisturbed.workdir.State()));
    l1.ExpectTrue(workdir.State());
  }
}

// The payment to the operator, a call in the middle of the stage, reverts on L1, and the cause then
// goes away; the keeper's payment after it goes through. A plain rerun makes only that payment
// again: the manager's proxy, a plain creation that went through before it, keeps its address.
TEST(LiveRevert, MakesOnlyACallInTheMiddleOfTheStageThatRevertedAgain) {
  const Undisturbed undisturbed;
  const LiveChain l1;
  const Workdir workdir;
  KillTheLatePayments(l1, workdir, {"an operator"});

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Reverted(), 1);
  EXPECT_EQ(BalanceOf(l1, Paid("an operator")), "0xde0b6b3a7640000");
  EXPECT_EQ(BalanceOf(l1, Paid("a keeper")), "0xde0b6b3a7640000");
  EXPECT_EQ(l1.Mined(), undisturbed.l1.Mined() + 1);
  EXPECT_EQ(DeployedIn(workdir.State()), DeployedIn(undisturbed.workdir.State()));
  l1.ExpectTrue(workdir.State());
}

/// Signs a transfer of nothing to `to` at `nonce` with the deployer's key, as another sender of the
/// same key may, and hands it to the node.
void SendNothingAsTheDeployer(const LiveChain& l1, uint64_t nonce, const Address& to) {
  SendAsTheDeployer(l1, {.Nonce = nonce,
                         .GasTipCap = BigInt(2'000'000'000),
                         .GasFeeCap = BigInt(100'000'000'000),
                         .Gas = 21000,
                         .To = to});
}

// While a killed run is down, the node loses its pool, and whoever kept the bytes of the stage
// has the node mine them up to the manager's proxy, while another sender of the key takes the
// nonce of the proxy's first call. The rerun goes on after the account's count from there: the
// proxy keeps its address, and each account is paid once, also once the killed run's state.json is
// put back.
TEST(LiveRevert, KeepsTheProxyWhereAnotherSenderTookTheNonceOfItsCall) {
  const Undisturbed undisturbed;
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", LatePayments());
  KillWhileInThePool(l1, workdir, 1, {kTessaranTxs, kLateStage, 1});
  const deployer::State killed = workdir.State();
  l1.Call("anvil_dropAllTransactions");
  constexpr uint64_t kProxyCall = kTessaranTxs + kLateStage - 4;
  for (uint64_t nonce = kTessaranTxs; nonce < kProxyCall; ++nonce) {
    PublishRecorded(l1, workdir, nonce);
  }
  SendNothingAsTheDeployer(l1, kProxyCall, BigToAddress(0xabcd));
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
  ASSERT_EQ(l1.Mined(), kProxyCall + 1);

  // The rerun asks a while for a receipt at the nonce, which a replica that lags may lack yet.
  FaultyProxy sound(l1.HTTP(), {.Times = 0});
  const LogCapture log;
  EXPECT_OK(ApplyThrough(sound, l1, workdir, log));
  EXPECT_EQ(l1.Reverted(), 0);
  // The taken nonce, and the transfers of nothing that end the lost ones after it.
  EXPECT_EQ(l1.Mined(), undisturbed.l1.Mined() + 4);
  EXPECT_EQ(l1.Pending(), 0);
  EXPECT_EQ(BalanceOf(l1, Paid("an operator")), "0xde0b6b3a7640000");
  EXPECT_EQ(BalanceOf(l1, Paid("a keeper")), "0xde0b6b3a7640000");
  EXPECT_EQ(DeployedIn(workdir.State()), DeployedIn(undisturbed.workdir.State()));
  l1.ExpectTrue(workdir.State());
  const uint64_t mined = l1.Mined();
  const deployer::State finished = workdir.State();
  EXPECT_EQ(workdir.Run({"apply"}, l1.Access()).ExitStatus, 0);
  EXPECT_EQ(l1.Mined(), mined);

  // The killed run's state.json put back: it doesn't know the transfers of nothing that ended its
  // nonces, nor the stage made again after them. They are the directory's own, and the rerun takes
  // up what L1 holds, paying nothing again.
  Must(deployer::WriteState(workdir.Name(), killed));
  const Outcome older = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(older.ExitStatus, 0) << older.Err;
  EXPECT_EQ(l1.Mined(), mined);
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(DeployedIn(workdir.State()), DeployedIn(finished));
}

/// What becomes of the transfer of nothing that a killed rerun handed the node.
struct KilledTransfer {
  std::string_view Name;
  bool Mined;  ///< Whether the node mines it, or drops it.
};

// The operator's payment reverts, and the node loses the keeper's after it. A rerun ends the
// keeper's nonce with a transfer of nothing, and is killed once it handed it to the node, which
// then mines it or drops it. A plain rerun finishes, pays each account once, and keeps the proxy.
TEST(LiveRevert, FinishesWhereARerunWasKilledWhileItEndedANonceAfterARevert) {
  const Undisturbed undisturbed;
  const KilledTransfer cases[] = {{"mined", true}, {"dropped", false}};
  for (const KilledTransfer& killed : cases) {
    SCOPED_TRACE(killed.Name);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901", LatePayments());
    KillWhileInThePool(l1, workdir, 1, {kTessaranTxs, kLateStage, 1});
    const deployer::State killed_run = workdir.State();
    const auto keeper = std::ranges::find(killed_run.Transactions, kOperatorPaid + 1,
                                          &deployer::RecordedTransaction::Nonce);
    ASSERT_NE(keeper, killed_run.Transactions.end());
    l1.Call("anvil_dropTransaction", keeper->Hash);
    l1.Call("anvil_setCode", Paid("an operator"), Reverter("not yet"));
    l1.Call("anvil_mine", "0x1");
    l1.Call("anvil_setCode", Paid("an operator"), "0x");
    ASSERT_EQ(l1.Reverted(), 1);
    ASSERT_EQ(l1.Mined(), kOperatorPaid + 1);
    {
      WatchedApply apply(workdir, l1.Access());
      ASSERT_TRUE(apply.ReadLine("replaced by a transfer of nothing"));
      ASSERT_TRUE(apply.AwaitHeld());
      apply.Signal(SIGKILL);
      EXPECT_EQ(apply.Wait().ExitStatus, 128 + SIGKILL);
    }
    if (killed.Mined) {
      l1.Call("anvil_mine", "0x1");
    } else {
      l1.Call("anvil_dropAllTransactions");
    }
    l1.Call("evm_setAutomine", true);

    const Outcome rerun = workdir.Run({"apply"}, l1.Access());
    EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
    EXPECT_EQ(l1.Reverted(), 1);
    EXPECT_EQ(l1.Pending(), 0);
    EXPECT_EQ(BalanceOf(l1, Paid("an operator")), "0xde0b6b3a7640000");
    EXPECT_EQ(BalanceOf(l1, Paid("a keeper")), "0xde0b6b3a7640000");
    // The revert and the transfer of nothing that ended the keeper's first nonce.
    EXPECT_EQ(l1.Mined(), undisturbed.l1.Mined() + 2);
    EXPECT_EQ(DeployedIn(workdir.State()), DeployedIn(undisturbed.workdir.State()));
    l1.ExpectTrue(workdir.State());
  }
}

/// What the node does with what a killed rerun signed after the account's count.
struct KilledAfterTheCount {
  std::string_view Name;
  bool Lost;  ///< Whether the node drops it, or keeps it in its pool.
};

// Both payments revert. A rerun goes on after the account's count with them, and is killed once
// the node holds both; the node keeps them, or loses them. The operator then points the directory
// at a bundle that pays the operator alone, earlier in the stage. A plain rerun pays nobody twice,
// and finishes.
TEST(LiveRevert, PaysNobodyTwiceWhereTheBundleChangedAfterARerunThatWentOnAfterTheCount) {
  const KilledAfterTheCount cases[] = {{"kept in the pool", false}, {"lost", true}};
  for (const KilledAfterTheCount& killed : cases) {
    SCOPED_TRACE(killed.Name);
    const LiveChain l1;
    const Workdir workdir;
    KillTheLatePayments(l1, workdir, {"an operator", "a keeper"});
    l1.Call("evm_setAutomine", false);
    KillOnceHeld(workdir, l1.Access(), 2);
    ASSERT_EQ(l1.Pending(), 2);
    workdir.Edit("intent.toml", "late_payments", "value");
    if (killed.Lost) {
      l1.Call("anvil_dropAllTransactions");
    } else {
      // The node mines what it holds only once the rerun handed it something.
      // Where a payment that was to be ended is mined first, that run stops before it signs
      // anything new, and the next takes the payment up.
      WatchedApply apply(workdir, l1.Access());
      ASSERT_TRUE(apply.AwaitHeld());
      l1.Call("anvil_mine", "0x1");
      l1.Call("evm_setAutomine", true);
      EXPECT_THAT(apply.Wait().ExitStatus, testing::AnyOf(0, 1));
    }
    l1.Call("evm_setAutomine", true);

    // A run that failed leaves a directory that a plain rerun finishes. The run waits a while
    // for what the node doesn't mine.
    FaultyProxy sound(l1.HTTP(), {.Times = 0});
    for (int run = 0; run < 2 && workdir.State().Chains.empty(); ++run) {
      const LogCapture log;
      EXPECT_OK(ApplyThrough(sound, l1, workdir, log));
    }
    EXPECT_EQ(l1.Pending(), 0);
    EXPECT_EQ(BalanceOf(l1, Paid("an operator")), "0xde0b6b3a7640000");
    l1.ExpectTrue(workdir.State());
  }
}

// On a node that simulates the plan, L1 refuses a constructor of the stage before anything is
// sent; the operator mends the file that holds it, and a plain rerun finishes.
TEST(LiveRevert, FinishesOnceTheFileThatL1RefusedInThePlanIsMended) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Workdir::LocatorOf(ForgeDir("chain_bound") / "forge-artifacts"));
  const Outcome refused = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(refused.ExitStatus, 1);
  EXPECT_THAT(refused.Err, HasSubstr("not on chain 31337"));
  const uint64_t sent = l1.Mined();
  workdir.Edit("intent.toml", "chain_bound", "chain_bound_mended");
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(l1.Reverted(), 0);
  EXPECT_EQ(l1.Mined(), sent + kOneChainTxs);
  l1.ExpectTrue(workdir.State());
}

// The operator's payment reverts in the middle of the stage, and a rerun that goes on after the
// account's count is killed once the node mined some of what it made there. A plain rerun takes
// that up: each account is paid once, and the rerun makes no more than a rerun that wasn't killed.
TEST(LiveRevert, TakesUpWhatARerunThatWentOnAfterTheCountMadeBeforeItWasKilled) {
  // Once the payment is held, and once the stage is recorded and the chain's deploy held.
  for (const int published : {1, 2}) {
    SCOPED_TRACE(published);
    const LiveChain l1;
    const Workdir workdir;
    KillTheLatePayments(l1, workdir, {"an operator"});
    KillOnceHeld(workdir, l1.Access(), published);
    // As many as a rerun that wasn't killed makes: the payment again.
    ExpectFinishedByReruns(l1, workdir, kOneChainTxs + 2 + 1, 1, l1.Access());
    EXPECT_EQ(BalanceOf(l1, Paid("an operator")), "0xde0b6b3a7640000");
    EXPECT_EQ(BalanceOf(l1, Paid("a keeper")), "0xde0b6b3a7640000");
    EXPECT_EQ(l1.ChainsDeployed(), 1);
    const uint64_t mined = l1.Mined();
    EXPECT_EQ(workdir.Run({"apply"}, l1.Access()).ExitStatus, 0);
    EXPECT_EQ(l1.Mined(), mined);
  }
}

// Without a simulation, L1 refuses a constructor of the stage before it is signed. A rerun of the
// bundle as it is refuses again and sends nothing; once the file is mended, a rerun is killed after
// its first new transaction, and the next finishes with nothing reverted.
TEST(LiveRevert, FinishesAStageThatL1RefusedAfterTheRerunOfItsMendedFileWasKilled) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", Workdir::LocatorOf(ForgeDir("chain_bound") / "forge-artifacts"));
  FaultyProxy proxy(l1.HTTP(), kNoSimulation);
  const Variables access = l1.Access("http://" + proxy.Host());
  const Outcome refused = workdir.Run({"apply"}, access);
  EXPECT_THAT(refused.Err, HasSubstr("not on chain 31337"));
  const uint64_t mined = l1.Mined();
  const Outcome again = workdir.Run({"apply"}, access);
  EXPECT_EQ(again.ExitStatus, 1);
  EXPECT_THAT(again.Err, HasSubstr("not on chain 31337"));
  EXPECT_EQ(l1.Mined(), mined);

  workdir.Edit("intent.toml", "chain_bound", "chain_bound_mended");
  KillOnceHeld(workdir, access, 1);
  ExpectFinishedByReruns(l1, workdir, kOneChainTxs + 3, 0, access);
}

// A state of an earlier version kept the stage that it hadn't recorded by hashes alone. The
// stage's first CREATE2s reverted on L1, and the node lost the one after them with all that came
// later, so that the record has no copy of it. A plain rerun makes the stage anew after the
// account's count, each transaction at a nonce of its own, and finishes.
TEST(LiveRevert, GivesEachNonceOnceWhereARecordOfAnEarlierVersionLostPartOfAStageThatReverted) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 1);
  deployer::State earlier = workdir.State();
  const auto lost = std::ranges::find(earlier.Transactions, kTessaranTxs + 2,
                                      &deployer::RecordedTransaction::Nonce);
  ASSERT_NE(lost, earlier.Transactions.end());
  l1.Call("anvil_dropTransaction", lost->Hash);
  const json::Value code = l1.Call("eth_getCode", script::DeterministicDeployerAddress, "latest");
  l1.Call("anvil_setCode", script::DeterministicDeployerAddress, Reverter("no deploys today"));
  l1.Call("anvil_mine", "0x1");
  l1.Call("anvil_setCode", script::DeterministicDeployerAddress, code);
  l1.Call("anvil_dropAllTransactions");
  l1.Call("evm_setAutomine", true);
  ASSERT_EQ(l1.Reverted(), 2);
  for (deployer::RecordedTransaction& tx : earlier.Transactions) {
    if (tx.Stage == "deploy-implementations") {
      tx.Stage.clear();
      tx.Raw.reset();
    }
  }
  Must(deployer::WriteState(workdir.Name(), earlier));

  ExpectFinishedByReruns(l1, workdir, kOneChainTxs + 2, 2, l1.Access());
}

// A run is killed once it signed the first CREATE2 of the stage that deploys the implementations,
// before it signed the next, as a run on a node without a simulation signs each once the one
// before is mined. The node loses it, and another account lands the same CREATE2. The rerun ends
// its nonce with a transfer of nothing, counts the contract as deployed, and makes the rest of the
// stage after it.
TEST(LiveRevert, GoesOnAfterTheTransferThatEndedTheLastNonceThatAKilledStageSigned) {
  const LiveChain l1;
  const Workdir workdir;
  const std::optional<chain::Transaction> first = KillAtTheFirstCreate2(l1, workdir);
  ASSERT_TRUE(first);
  l1.Call("anvil_dropAllTransactions");
  deployer::State killed = workdir.State();
  std::erase_if(killed.Transactions,
                [](const deployer::RecordedTransaction& tx) { return tx.Nonce > kTessaranTxs; });
  Must(deployer::WriteState(workdir.Name(), killed));
  SendFromAnother(l1, *first);
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);

  // The stage less the landed CREATE2, the transfer of nothing in its place, and the chain.
  ExpectFinishedByReruns(l1, workdir, kOneChainTxs, 0, l1.Access());
}

// The node lost the stage that pays late, which the killed run signed whole, and the directory is
// then pointed at a bundle whose stage makes the same but for the two payments. The stage failed
// nothing on L1, so the rerun refuses, naming the difference, and pays nobody.
TEST(LiveRevert, RefusesAnInterruptedStageWhoseScriptsNowMakeLess) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901", LatePayments());
  KillWhileInThePool(l1, workdir, 1, {kTessaranTxs, kLateStage, 1});
  l1.Call("anvil_dropAllTransactions");
  l1.Call("evm_setAutomine", true);
  workdir.Edit("intent.toml", "late_payments", "devnet");

  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 1);
  EXPECT_THAT(rerun.Err, HasSubstr("restore them"));
  EXPECT_EQ(BalanceOf(l1, Paid("an operator")), "0x0");
  EXPECT_EQ(BalanceOf(l1, Paid("a keeper")), "0x0");
}

}  // namespace
}  // namespace cv::test
