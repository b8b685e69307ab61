#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "support/temp_dir.h"

// Reruns of a work directory whose deployment is finished, on a node that has changed since.
namespace cv::test {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::ContainsRegex;
using testing::Not;

/// What a rerun must leave as it was: the state and the chain's documents.
std::string Kept(const Workdir& workdir) {
  return workdir.Read("state.json") + workdir.Output({"inspect", "genesis", "901"}) +
         workdir.Output({"inspect", "rollup", "901"});
}

// A node with a pruned index of transactions answers no receipt and no transaction by hash. The
// account's count has passed every recorded nonce, and the record holds each stage as finished:
// that settles them, without asking again.
TEST(LiveFinished, RerunsOnANodeThatKeepsNoOldTransactions) {
  const LiveChain l1;
  const Workdir finished;
  l1.Init(finished, "901");
  finished.Output({"apply"}, l1.Access());
  const std::string kept = Kept(finished);

  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kNoTransactionIndex,
                                .Method = std::string(kEveryMethod),
                                .Times = Fault::kForGood});
  ManualClock clock;
  const TimePoint started = clock.Now();
  const auto wall = std::chrono::steady_clock::now();
  const LogCapture log;
  EXPECT_OK(ApplyThrough(clock, proxy,
                         {.L1RPCUrl = "http://" + proxy.Host(),
                          .Workdir = finished.Name(),
                          .PrivateKey = l1.Key(),
                          .Logger = log.Logger()}));
  testing::Test::RecordProperty(
      "wallMilliseconds", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - wall)
                                             .count()));
  EXPECT_EQ(clock.Now(), started) << "the run paused";
  EXPECT_THAT(log.Text(),
              HasSubstr("the node gives no receipt of transactions of finished stages"));
  EXPECT_THAT(log.Text(), HasSubstr("the run sends no transaction"));
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Pending(), 0);
  EXPECT_TRUE(Kept(finished) == kept);
}

// A run was killed while its first stage waited in the pool, and the node mined it. A node that
// keeps no index of old transactions gives no transaction or receipt by its hash: the rerun reads
// the stage's receipts in the blocks that hold them, and those of what it sends, and finishes.
// Where the node gives no block by its hash either, the rerun names the first transaction and the
// cause, and sends nothing, rather than publish it again and take its used nonce for another
// sender's; on a sound node the rerun then finishes.
TEST(LiveStopped, GoesOnFromAStageWhoseReceiptsTheNodeGivesOnlyInItsBlocks) {
  for (const bool blockless : {false, true}) {
    SCOPED_TRACE(blockless ? "no blocks by hash" : "blocks by hash");
    const LiveChain l1;
    const Workdir stopped;
    KillAndMine(l1, stopped, 0);
    ASSERT_EQ(l1.Mined(), kTessaranTxs);
    const deployer::RecordedTransaction first = stopped.State().Transactions.at(0);

    FaultyProxy blocks(l1.HTTP(), {.Mishap = Mishap::kAnswers,
                                   .Method = std::string(kEveryMethod),
                                   .Times = blockless ? Fault::kForGood : 0,
                                   .When =
                                       [](const std::string& request) {
                                         return Contains(request, "eth_getBlockByHash") ||
                                                Contains(request, "eth_getBlockReceipts");
                                       },
                                   .Answer = R"("result":null)"});
    FaultyProxy proxy("http://" + blocks.Host(), {.Mishap = Mishap::kNoTransactionIndex,
                                                  .Method = std::string(kEveryMethod),
                                                  .Times = Fault::kForGood});
    const LogCapture log;
    const Status rerun = ApplyThrough(proxy, l1, stopped, log);
    if (!blockless) {
      EXPECT_OK(rerun);
      EXPECT_EQ(l1.Mined(), kOneChainTxs);
      EXPECT_EQ(l1.Reverted(), 0);
      l1.ExpectTrue(stopped.State());
      continue;
    }
    EXPECT_THAT(rerun,
                FailsWith(AllOf(HasSubstr(fmt::format("transaction {} at nonce 0", first.Hash)),
                                HasSubstr("gives no receipt of it, neither by its hash"),
                                HasSubstr("nor in block"),
                                HasSubstr("run apply against a node that keeps the receipts"))));
    EXPECT_THAT(log.Text(), Not(HasSubstr("Publishing transaction")));
    EXPECT_EQ(l1.Mined(), kTessaranTxs);
    EXPECT_EQ(l1.Pending(), 0);

    stopped.Output({"apply"}, l1.Access());
    EXPECT_EQ(l1.Mined(), kOneChainTxs);
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(stopped.State());
  }
}

// After an undisturbed run, of one chain or two, a rerun leaves `state.json` byte for byte: the
// L1 state that the last stage left holds the account as L1 does, past the manager's calls too.
TEST(LiveFinished, RerunKeepsTheStateByteForByte) {
  const LiveChain l1;
  for (const char* chains : {"901", "901,902"}) {
    SCOPED_TRACE(chains);
    const Workdir finished;
    l1.Init(finished, chains);
    // Each directory draws a salt of its own.
    if (std::string_view(chains) != "901") {
      finished.Edit("state.json", "0x5a17", "0x5a18");
    }
    finished.Output({"apply"}, l1.Access());
    const std::string state = finished.Read("state.json");
    const deployer::State applied = finished.State();
    EXPECT_EQ(applied.L1StateDump->Data().Accounts.at(l1.Deployer()).Nonce, l1.Mined());

    const uint64_t mined = l1.Mined();
    finished.Output({"apply"}, l1.Access());
    EXPECT_EQ(l1.Mined(), mined);
    EXPECT_TRUE(finished.Read("state.json") == state);

    // So does a rerun through a node whose first count of the account is three behind, as a
    // replica that lags gives it.
    const FaultyProxy stale(l1.HTTP(), {.Mishap = Mishap::kAnswers,
                                        .Method = "eth_getTransactionCount",
                                        .Answer = fmt::format(R"("result":"{:#x}")", mined - 3)});
    finished.Output({"apply"}, l1.Access("http://" + stale.Host()));
    EXPECT_TRUE(stale.HasStruck());
    EXPECT_EQ(l1.Mined(), mined);
    EXPECT_EQ(finished.State().L1StateDump->Data().Accounts.at(l1.Deployer()).Nonce, mined);
    EXPECT_TRUE(finished.Read("state.json") == state);
  }
}

// Every contract that `inspect l1` names, taken off L1 on its own: the rerun names it and its
// address, and sends nothing.
TEST(LiveFinished, RefusesARerunWhereAnyRecordedContractIsGone) {
  const LiveChain l1;
  const Workdir finished;
  l1.Init(finished, "901");
  finished.Output({"apply"}, l1.Access());
  const std::string kept = Kept(finished);

  std::vector<std::pair<std::string, std::string>> contracts;
  const json::Value inspected = Must(json::Parse(finished.Output({"inspect", "l1", "901"})));
  for (const json::Member& group : inspected.Members()) {
    for (const json::Member& contract : group.Value.Members()) {
      if (const Address address = HexToAddress(contract.Value.Text()); !address.IsZero()) {
        contracts.emplace_back(contract.Key, address.Hex());
      }
    }
  }
  testing::Test::RecordProperty("contracts", std::to_string(contracts.size()));
  EXPECT_GT(contracts.size(), 25);

  // A proxy that passes everything, for the clock that skips the reads' pauses.
  FaultyProxy proxy(l1.HTTP(), {.Method = "none"});
  for (const auto& [name, address] : contracts) {
    const json::Value code = l1.Call("eth_getCode", address, "latest");
    l1.Call("anvil_setCode", address, "0x");
    const LogCapture log;
    EXPECT_THAT(ApplyThrough(proxy, l1, finished, log),
                FailsWith(AllOf(HasSubstr(name), HasSubstr(address + " has no code on L1"))));
    EXPECT_EQ(l1.Mined(), kOneChainTxs) << name;
    EXPECT_EQ(l1.Pending(), 0) << name;
    l1.Call("anvil_setCode", address, code);
  }
  EXPECT_EQ(Kept(finished), kept);
  finished.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
}

/// Reruns `workdir` with the key of the node's second account, and expects it refused, naming both
/// accounts, with nothing sent: gives the rerun.
Outcome RerunWithTheKeyOfAnotherAccount(const LiveChain& l1, const Workdir& workdir) {
  const uint64_t head = Must(l1.Client().BlockNumber(Context()));
  const Address other = HexToAddress(l1.Call("eth_accounts").At(1).Text());
  Variables other_key = l1.Access();
  other_key["DEPLOYER_PRIVATE_KEY"] = "0x" + l1.Key(1);
  Outcome rerun = workdir.Run({"apply"}, other_key);
  EXPECT_EQ(rerun.ExitStatus, 1);
  EXPECT_THAT(rerun.Err,
              HasSubstr(fmt::format("the work directory's transactions were signed by {}, but the "
                                    "key given is that of {}: give the key that deployed it, or "
                                    "use a new work directory",
                                    l1.Deployer().Hex(), other.Hex())));
  EXPECT_EQ(Must(l1.Client().BlockNumber(Context())), head);
  EXPECT_EQ(l1.Pending(), 0);
  return rerun;
}

// The directory was deployed by the node's first account, and is rerun with the key of its second:
// the rerun names both and reads nothing of the record on L1, so it plans, sends and mines nothing.
TEST(LiveFinished, RefusesARerunWithTheKeyOfAnotherAccount) {
  const LiveChain l1;
  const Workdir finished;
  l1.Init(finished, "901");
  finished.Output({"apply"}, l1.Access());
  const std::string kept = Kept(finished);
  const Outcome rerun = RerunWithTheKeyOfAnotherAccount(l1, finished);
  EXPECT_THAT(rerun.Out, AllOf(Not(HasSubstr("transfer of nothing")), Not(HasSubstr("planning"))));
  EXPECT_EQ(Kept(finished), kept);
}

// The same with a state of an earlier version, written by a run killed while the implementations
// stage waited in the pool, which kept that stage's transactions by their hashes alone: the node's
// copies of them, which the rerun reads, were signed by the node's first account. The rerun names
// both accounts, and sends nothing.
TEST(LiveFinished, RefusesARerunOfAStateOfAnEarlierVersionWithTheKeyOfAnotherAccount) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  KillWhileInThePool(l1, workdir, 1);
  const deployer::State earlier = KeptByHashes(workdir.State(), "deploy-implementations");
  ASSERT_FALSE(earlier.SignedTransactions.empty());
  Must(deployer::WriteState(workdir.Name(), earlier));
  l1.Call("anvil_mine", "0x1");
  l1.Call("evm_setAutomine", true);
  RerunWithTheKeyOfAnotherAccount(l1, workdir);
}

// An older copy of state.json, written while the stage that deploys the implementations began, is
// put back once the run finished: the rerun takes up, by the same rule, what L1 shows that the
// account did after it, sends nothing, and ends with the documents of the chain that L1 holds.
TEST(LiveFinished, TakesUpWhatL1ShowsAfterAnOlderCopyOfTheState) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  std::atomic<uint64_t> sends = 0;
  std::optional<deployer::State> older;
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = "eth_sendRawTransaction",
                                .Times = Fault::kForGood,
                                .Hold = [&](const std::string&) {
                                  if (sends++ == kProbeSends + kTessaranTxs + 1) {
                                    older = workdir.State();
                                  }
                                }});
  const LogCapture log;
  ASSERT_OK(ApplyThrough(proxy, l1, workdir, log));
  ASSERT_TRUE(older.has_value());
  ASSERT_FALSE(older->ImplementationsDeployment.has_value());
  const deployer::State finished = workdir.State();
  const uint64_t mined = l1.Mined();

  Must(deployer::WriteState(workdir.Name(), *older));
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_THAT(rerun.Out, HasSubstr("what the stages make the same of them is taken up"));
  EXPECT_EQ(l1.Mined(), mined);
  const deployer::State taken = workdir.State();
  EXPECT_EQ(taken.ImplementationsDeployment, finished.ImplementationsDeployment);
  ASSERT_EQ(taken.Chains.size(), 1);
  EXPECT_EQ(static_cast<const deployer::ChainDeployment&>(taken.Chains[0]),
            static_cast<const deployer::ChainDeployment&>(finished.Chains[0]));
}

/// An older copy of state.json, kept while a deployment ran to its end, the finished state, and
/// how many transactions were mined.
struct OlderCopy {
  deployer::State Older;
  deployer::State Finished;
  uint64_t Mined = 0;
};

/// Runs a deployment to its end while keeping the copy of state.json that was on disk at the last
/// request of `method` to the node for which `keeps` held.
OlderCopy FinishKeepingACopy(const LiveChain& l1, const Workdir& workdir, std::string method,
                             const std::function<bool()>& keeps) {
  OlderCopy copy;
  std::optional<deployer::State> older;
  l1.Init(workdir, "901");
  FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kHeld,
                                .Method = std::move(method),
                                .Times = Fault::kForGood,
                                .Hold = [&](const std::string&) {
                                  if (keeps()) {
                                    older = workdir.State();
                                  }
                                }});
  const LogCapture log;
  EXPECT_OK(ApplyThrough(proxy, l1, workdir, log));
  EXPECT_TRUE(older.has_value());
  copy.Older = older.value_or(deployer::State());
  copy.Finished = workdir.State();
  copy.Mined = l1.Mined();
  return copy;
}

/// The same, keeping the copy that was on disk as the run sent its `send`th transaction (from 0,
/// the node's probes first), by default the tessaran stage's last, before the stage was recorded.
OlderCopy FinishKeepingAnOlderCopy(const LiveChain& l1, const Workdir& workdir,
                                   uint64_t send = kProbeSends + kTessaranTxs - 1) {
  std::atomic<uint64_t> sends = 0;
  return FinishKeepingACopy(l1, workdir, "eth_sendRawTransaction", [&] { return sends++ == send; });
}

/// Expects that a rerun after `copy` was put back paid nothing again, and ended, if it ended well,
/// with the documents of the chain that L1 holds.
void ExpectNothingPaidAgain(const LiveChain& l1, const Workdir& workdir, const OlderCopy& copy,
                            const Outcome& rerun) {
  EXPECT_EQ(l1.Mined(), copy.Mined) << rerun.Out;
  EXPECT_EQ(l1.ChainsDeployed(), 1);
  if (rerun.ExitStatus != 0) {
    return;
  }
  const deployer::State taken = workdir.State();
  EXPECT_EQ(taken.ImplementationsDeployment, copy.Finished.ImplementationsDeployment);
  ASSERT_EQ(taken.Chains.size(), 1);
  EXPECT_EQ(static_cast<const deployer::ChainDeployment&>(taken.Chains[0]),
            static_cast<const deployer::ChainDeployment&>(copy.Finished.Chains[0]));
}

/// Puts `copy` back and reruns the directory on a node restored from a dump of `l1`, which has the
/// blocks and receipts but no state of old blocks; expects that it paid nothing again.
Outcome RerunOnARestoredNode(const LiveChain& l1, const Workdir& workdir, const OlderCopy& copy) {
  const TempDir dumped;
  l1.DumpStateTo(dumped / "state.json");
  const LiveChain restored(Anvil::kChainID, {"--load-state", dumped / "state.json"});
  EXPECT_EQ(restored.Mined(), copy.Mined);
  Must(deployer::WriteState(workdir.Name(), copy.Older));
  Outcome rerun = workdir.Run({"apply"}, restored.Access());
  ExpectNothingPaidAgain(restored, workdir, copy, rerun);
  return rerun;
}

// The state.json that `init` wrote, its salt drawn and no transaction recorded, put back once the
// run finished, on a key that had sent two transfers before: the rerun takes up what L1 shows that
// the account did with that salt, and pays nothing again, or refuses where none of it can be taken
// up. Another directory on the same key, whose salt made nothing yet, deploys a chain
// of its own.
TEST(LiveFinished, PaysNothingAgainAfterTheStateThatInitWrote) {
  const LiveChain l1;
  const Address elsewhere = BigToAddress(0xabcd);
  for (int sent = 0; sent < 2; ++sent) {
    l1.Call("eth_sendTransactionSync", eth::CallMsg{.From = l1.Deployer(), .To = elsewhere});
  }
  const Workdir workdir;
  l1.Init(workdir, "901");
  const std::string initial = workdir.Read("state.json");
  workdir.Output({"apply"}, l1.Access());
  OlderCopy copy = {.Finished = workdir.State(), .Mined = l1.Mined()};
  ASSERT_EQ(copy.Mined, kOneChainTxs + 2);
  workdir.Write("state.json", initial);
  copy.Older = workdir.State();

  // On a node that keeps no state of old blocks, which finds the account's transactions in its
  // recent blocks, the rerun pays nothing again either.
  RerunOnARestoredNode(l1, workdir, copy);

  workdir.Write("state.json", initial);
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_THAT(rerun.Out, HasSubstr("what the stages make the same of them is taken up"));
  ExpectNothingPaidAgain(l1, workdir, copy, rerun);

  // Once the key has sent so much since that the first stage's transactions are no longer among
  // its last 64, nothing of that run can be taken up: the rerun refuses before it signs anything,
  // naming the contract that the salt made.
  for (int sent = 0; sent < 50; ++sent) {
    l1.Call("eth_sendTransactionSync", eth::CallMsg{.From = l1.Deployer(), .To = elsewhere});
  }
  const uint64_t mined = l1.Mined();
  workdir.Write("state.json", initial);
  const Outcome refused = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(refused.ExitStatus, 1);
  EXPECT_THAT(refused.Err,
              ContainsRegex("records no transaction, but the contract at 0x[0-9a-fA-F]{40} that "
                            "its salt makes .* looks like an older copy .* put back the "
                            "state.json that the later run left"));
  EXPECT_EQ(l1.Mined(), mined);

  const Workdir fresh;
  l1.Init(fresh, "901");
  fresh.Edit("state.json", "0x5a17", "0x5a18");
  const Outcome other = fresh.Run({"apply"}, l1.Access());
  EXPECT_EQ(other.ExitStatus, 0) << other.Err;
  EXPECT_EQ(l1.ChainsDeployed(), 2);
  EXPECT_NE(static_cast<const deployer::ChainDeployment&>(fresh.State().Chains.at(0)),
            static_cast<const deployer::ChainDeployment&>(copy.Finished.Chains.at(0)));
}

// The older copy that lacks the tessaran stage's record, put back once the run finished: the
// rerun takes up what L1 shows that the account did after it, and pays nothing again.
TEST(LiveFinished, PaysNothingAgainAfterAnOlderCopyOfTheStateThatLacksAStage) {
  const LiveChain l1;
  const Workdir workdir;
  const OlderCopy copy = FinishKeepingAnOlderCopy(l1, workdir);
  ASSERT_FALSE(copy.Older.TessaranDeployment.has_value());
  Must(deployer::WriteState(workdir.Name(), copy.Older));
  const Outcome rerun = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  ExpectNothingPaidAgain(l1, workdir, copy, rerun);
}

/// Has another sender on the key send more transactions than a rerun reads past the record, puts
/// `copy` back, and expects that a rerun paid nothing again: gives the rerun.
Outcome RerunAfterManyTransactionsOfAnotherSender(const LiveChain& l1, const Workdir& workdir,
                                                  OlderCopy copy) {
  constexpr int kOthers = 70;
  for (int sent = 0; sent < kOthers; ++sent) {
    l1.Call("eth_sendTransactionSync",
            eth::CallMsg{.From = l1.Deployer(), .To = BigToAddress(0xabcd)});
  }
  copy.Mined += kOthers;
  Must(deployer::WriteState(workdir.Name(), copy.Older));
  Outcome rerun = workdir.Run({"apply"}, l1.Access());
  ExpectNothingPaidAgain(l1, workdir, copy, rerun);
  return rerun;
}

// An older copy of state.json, written once the first stage was recorded, is put back after the
// run finished and another sender on the key sent more transactions than a rerun reads past the
// record. The rerun must not make again what L1 holds, nor end with the documents of another chain.
TEST(LiveFinished, PaysNothingAgainAfterAnOlderCopyAndManyTransactionsOfAnotherSender) {
  const LiveChain l1;
  const Workdir workdir;
  OlderCopy copy = FinishKeepingAnOlderCopy(l1, workdir, kProbeSends + kTessaranTxs);
  ASSERT_TRUE(copy.Older.TessaranDeployment.has_value());
  std::erase_if(copy.Older.Transactions, [](const deployer::RecordedTransaction& tx) {
    return !tx.Stage.starts_with("deploy-tessaran");
  });
  ASSERT_EQ(copy.Older.Transactions.size(), kTessaranTxs);
  RerunAfterManyTransactionsOfAnotherSender(l1, workdir, std::move(copy));
}

// The same with a copy written while the implementations stage sent its second transaction, which
// holds the stage's first ones: the rest of the stage, its manager among it, and the chain are past
// what a rerun reads. The rerun must not make the manager again, nor deploy another chain: it
// refuses before it signs anything, naming a contract that the directory's salt made past the copy.
TEST(LiveFinished, PaysNothingAgainAfterACopyFromWithinAStageAndManyTransactionsOfAnotherSender) {
  const LiveChain l1;
  const Workdir workdir;
  OlderCopy copy = FinishKeepingAnOlderCopy(l1, workdir, kProbeSends + kTessaranTxs + 1);
  ASSERT_TRUE(copy.Older.TessaranDeployment.has_value());
  ASSERT_FALSE(copy.Older.ImplementationsDeployment.has_value());
  ASSERT_TRUE(std::ranges::any_of(copy.Older.Transactions, [](const auto& tx) {
    return tx.Stage == "deploy-implementations";
  }));
  const Outcome rerun = RerunAfterManyTransactionsOfAnotherSender(l1, workdir, std::move(copy));
  EXPECT_EQ(rerun.ExitStatus, 1);
  EXPECT_THAT(rerun.Err,
              ContainsRegex("records [0-9]+ transactions of stage deploy-implementations, "
                            "but not the contract at 0x[0-9a-fA-F]{40} that the stage "
                            "makes with the directory's salt .* is on L1, .* looks like "
                            "an older copy"));
  EXPECT_THAT(rerun.Out, Not(HasSubstr("Publishing transaction")));
}

// The same on a node restored from a dump: it has the blocks and receipts but no state of old
// blocks, so it can't tell which transaction holds each of the account's later nonces. The rerun
// must still not make again what L1 holds, nor end with the documents of another chain: it takes
// up what L1 shows, or refuses and sends nothing.
TEST(LiveFinished, PaysNothingAgainAfterAnOlderCopyOfTheStateOnANodeWithoutOldState) {
  const Workdir workdir;
  const LiveChain l1;
  const OlderCopy copy = FinishKeepingAnOlderCopy(l1, workdir);
  ASSERT_FALSE(copy.Older.TessaranDeployment.has_value());
  RerunOnARestoredNode(l1, workdir, copy);
}

// An older copy written while the implementations stage sent its second transaction, put back once
// the run finished, and rerun on a node restored from a dump, which can't tell which transaction
// holds each of the account's later nonces. The stage's next nonce is held by the directory's own
// transaction, which the finished record holds: a refusal must not blame another sender for it,
// nor give up the directory, which a node with the state of old blocks finishes.
TEST(LiveFinished, BlamesNoOtherSenderForTheDirectorysOwnTransactionsAfterAnOlderCopy) {
  const Workdir workdir;
  const LiveChain l1;
  const OlderCopy copy = FinishKeepingAnOlderCopy(l1, workdir, kProbeSends + kTessaranTxs + 1);
  ASSERT_TRUE(copy.Older.TessaranDeployment.has_value());
  ASSERT_FALSE(copy.Older.ImplementationsDeployment.has_value());
  const Outcome rerun = RerunOnARestoredNode(l1, workdir, copy);
  if (rerun.ExitStatus != 0) {
    EXPECT_THAT(rerun.Err, AllOf(Not(HasSubstr("another sender of the same key used it")),
                                 Not(HasSubstr("deploy it from a new work directory"))));
  }

  // The node that keeps the state of old blocks finishes the same directory, paying nothing again.
  Must(deployer::WriteState(workdir.Name(), copy.Older));
  const Outcome archived = workdir.Run({"apply"}, l1.Access());
  EXPECT_EQ(archived.ExitStatus, 0) << archived.Err;
  ExpectNothingPaidAgain(l1, workdir, copy, archived);
}

// An older copy written once the implementations stage was recorded, before the chain's stage
// signed the manager's `deploy`, put back once the run finished, on a node restored from a dump.
// The account's next nonce holds that very `deploy`, mined, its receipt holding the chain's
// `Deployed` event: the rerun takes the chain up from it, as it takes up the stages before, and
// needs no state of old blocks to do so, and records that `deploy` as the stage's again. A node
// that keeps no state past some depth is any full node once the deploy is older than that.
TEST(LiveFinished, TakesUpTheChainAfterAnOlderCopyThatLacksItsDeployOnANodeWithoutOldState) {
  const Workdir workdir;
  const LiveChain l1;
  const OlderCopy copy = FinishKeepingACopy(l1, workdir, std::string(kEveryMethod), [&] {
    const Result<deployer::State> state = deployer::ReadState(workdir.Name());
    return state && state->ImplementationsDeployment &&
           state->Transactions.size() == kTessaranTxs + kImplementationsTxs;
  });
  ASSERT_TRUE(copy.Older.ImplementationsDeployment.has_value());
  ASSERT_TRUE(copy.Older.Chains.empty());
  const Outcome rerun = RerunOnARestoredNode(l1, workdir, copy);
  ASSERT_EQ(rerun.ExitStatus, 0) << rerun.Err;
  EXPECT_EQ(workdir.State().Transactions, copy.Finished.Transactions);
}

}  // namespace
}  // namespace cv::test
