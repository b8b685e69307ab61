/*
 * Tests how the deployer sizes gas, sends a stage's transactions and finds the contracts manager's
 * event. The gas tests call plain functions, while the tests on the OnANode fixtures run against a
 * local Anvil node. There, Hook queues a record, and Broadcast sends the queue in nonce order and
 * reports the results in that order beside a joint error. A rehearsal goes through the same calls
 * but sends nothing and ends in a plan, which Follow then holds another broadcaster to. Where
 * retries or fee bumps take time, Broadcast runs in the background on a manual clock that the test
 * moves on.
 */
#include <thread>

#include "base/keccak.h"
#include "crypto/contract_address.h"
#include "deployer/broadcaster/gas.h"
#include "deployer/broadcaster/keyed.h"
#include "deployer/cvcm/contract.h"
#include "deployer/cvcm/cvchain_raw.h"
#include "deployer/cvcm/deployed_event.h"
#include "deployer/l1_node.h"
#include "net/rpc/client.h"
#include "net/txmgr/errors.h"
#include "script/addresses.h"
#include "script/forge/artifacts_fs.h"
#include "support/anvil.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/paths.h"
#include "support/peer.h"

namespace cv::deployer {
namespace {

using namespace std::chrono_literals;
using script::BroadcastType;
using testing::ContainsRegex;

// Has no code and starts with no balance on a fresh node, so a plain call to it succeeds for the
// intrinsic gas alone, and its balance counts just what a test sent.
constexpr Address kPayee = HexToAddress("0xabcd");

/// Leaves code that reverts.
const Bytes kCreation = FromHex("0x6460006000fd6000526005601bf3");

struct GasCase {
  std::string Name;
  Bytes Data;
  uint64_t GasUsed = 0;
  bool IsCreation = false;
  // The block's gas limit first, then the cap for one transaction if the node has one; the lower
  // of the two binds.
  GasCeiling Ceiling;
  // When set, takes the place of the need worked out from GasUsed, though the intrinsic gas stays
  // the least. The padding is still twice the figure from GasUsed.
  std::optional<uint64_t> Measured;
  uint64_t Limit = 0;
  std::string Failure;  ///< Empty if the transaction can be sent.
};

TEST(Gas, IsDoubledWithinWhatTheNodeTakesAndNoLessThanTheNeed) {
  constexpr uint64_t kBlock = 30'000'000;
  constexpr uint64_t kCap = kCappedTxGas;
  // Four non-zero bytes cost 16 gas each, so a call with them has an intrinsic cost of 21,000 + 64
  // = 21,064, and a creation 32,000 more.
  const Bytes four = {1, 2, 3, 4};
  // Large enough for the calldata floor to outweigh the doubled cost: at 10 gas a zero byte the
  // floor is 21,000 + 200,000 = 221,000, against 2 * (21,000 + 4 * 20,000) = 202,000.
  const Bytes zeros(20'000, 0);
  // A non-zero byte counts 40 towards the floor: 21,000 + 240,000 = 261,000, against 2 * (21,000 +
  // 16 * 6,000) = 234,000. The floor itself is not doubled.
  const Bytes non_zeros(6'000, 0xff);
  const auto refused = [](uint64_t need, uint64_t most) {
    return fmt::format("the transaction needs {} gas, but the node takes at most {} for one", need,
                       most);
  };
  // ACall gives 2 * (50,000 + 21,064) = 142,128. ASmallBlock needs 71,064, so its limit is cut to
  // the block's 100,000 but not refused; only a need above the ceiling is.
  // AMeasurementBelowTheIntrinsicGas shows that a measurement replaces the need: 19,021,064 would
  // be over the cap, but with 0 measured the need falls to 21,064 and the limit is the cap.
  // AnOverflow must fail in the addition, since a wrapped sum would pass as a small limit.
  const GasCase cases[] = {
      {"ACall", four, 50'000, false, {kBlock}, {}, 142'128},
      {"ACreation", four, 50'000, true, {kBlock}, {}, 206'128},
      {"ASmallBlock", four, 50'000, false, {100'000}, {}, 100'000},
      {"BeyondTheCapOnANodeWithout", four, 9'000'000, false, {kBlock}, {}, 18'042'128},
      {"BeyondTheCapOnANodeWith", four, 9'000'000, false, {kBlock, kCap}, {}, kCap},
      {"ABlockBelowTheCap", four, 9'000'000, false, {kCap - 1, kCap}, {}, kCap - 1},
      {"PastTheCap", four, 17'000'000, false, {kBlock, kCap}, {}, 0, refused(17'021'064, kCap)},
      {"ANeedBeyondTheBlock", four, 200'000, false, {100'000}, {}, 0, refused(221'064, 100'000)},
      {"TheDataFloorOfZeros", zeros, 0, false, {kBlock}, {}, 221'000},
      {"TheDataFloorOfOthers", non_zeros, 0, false, {kBlock}, {}, 261'000},
      {"TheDataFloorBeyondTheBlock", zeros, 0, false, {210'000}, {}, 0, refused(221'000, 210'000)},
      {"AMeasurementWithinTheBlock", four, 19'000'000, false, {kBlock}, 22'000'000, kBlock},
      {"AMeasurementAboveThePadding", four, 1'000, false, {kBlock}, 22'000'000, 22'000'000},
      {"Measured", four, 1, false, {kBlock, kCap}, 22'000'000, 0, refused(22'000'000, kCap)},
      {"AMeasurementBelowTheIntrinsicGas", four, 19'000'000, false, {kBlock, kCap}, 0, kCap},
      {"AnOverflow", four, UINT64_MAX, false, {UINT64_MAX}, {}, 0, "gas uint64 overflow"},
  };
  for (const GasCase& test : cases) {
    const Result<uint64_t> limit =
        PadGasLimit(test.Data, test.GasUsed, test.IsCreation, test.Ceiling, test.Measured);
    // Failure picks the branch, so a refused case leaves Limit at 0 and that 0 is never compared.
    if (test.Failure.empty()) {
      EXPECT_THAT(limit, Gives(test.Limit)) << test.Name;
    } else {
      EXPECT_THAT(limit, FailsWith(test.Failure)) << test.Name;
    }
  }
}

TEST(Gas, L1sFigureIsPaddedWithinWhatTheNodeTakesForOne) {
  // {need, most, limit}: twice the need, but no more than the node takes, nor less than the need.
  const std::tuple<uint64_t, uint64_t, uint64_t> cases[] = {
      {1'000'000, kCappedTxGas, 2'000'000},
      {9'000'000, kCappedTxGas, kCappedTxGas},
      {kCappedTxGas, kCappedTxGas, kCappedTxGas},
      {9'000'000, 30'000'000, 18'000'000},
  };
  // The third case has a need equal to the most: it must come through whole, not be refused or
  // cut.
  for (const auto& [need, most, limit] : cases) {
    EXPECT_EQ(PadL1GasLimit(need, most), limit) << need << " within " << most;
  }
}

// Checks the limit from both sides, so that it is neither short of the use nor needlessly high.
TEST(Gas, ACallThroughTheDeployerPassesOnWhatTheInitCodeUses) {
  // A call keeps back a 64th of the gas left: the limit leaves the use, and one gas less would
  // leave less, bar the rounding of the 63rd.
  for (const uint64_t used : {1, 63, 64, 4'095, 6'300'000, 16'514'000}) {
    const uint64_t limit = GasLimitForUse(used);
    EXPECT_GE(limit - limit / 64, used) << used;
    // Two less, not one, because of the rounding. The subtraction is unsigned, so a limit below 2
    // would wrap to a huge number and fail here.
    EXPECT_LT((limit - 2) - (limit - 2) / 64, used) << used;
  }
  // Exact where the use divides by 63: 6,400,000 / 64 = 100,000 is kept back, which leaves
  // 6,300,000.
  EXPECT_EQ(GasLimitForUse(6'300'000), 6'400'000);
}

// Gives each test its own node, so that nonces start at 0 and balances and fees carry nothing over
// from another test.
class OnANode : public testing::Test {
 protected:
  explicit OnANode(std::vector<std::string> args = {}) : anvil_(std::move(args)) {}

  // Built from the members as they are at the call, so a test that wants another key or signer
  // must replace key_, from_ and signer_ beforehand.
  std::unique_ptr<KeyedBroadcaster> Keyed() const {
    return Must(KeyedBroadcaster::New({.Logger = log_.Logger(),
                                       .ChainID = node_.ChainID,
                                       .Client = node_.Client,
                                       .Signer = signer_,
                                       .From = from_}));
  }

  // Reads the transaction back from the node by its hash, so that tests judge what was really sent
  // and not what the broadcaster says of it.
  chain::Transaction Sent(const BroadcastResult& result) const {
    return Must(node_.Client->TransactionByHash(Context(), result.TxHash)).Tx;
  }

  json::Value Call(std::string_view method, const auto&... args) const {
    return Must(node_.Client->RPC().Call(Context(), method, args...));
  }

  test::LogCapture log_;
  test::Anvil anvil_;
  // The members are initialised in the order of their declaration, and this order matters: the
  // node must run before the client connects, the key comes from the node, the address from the
  // key, and the signer from the key and the chain ID. Moving one up would read a member that
  // isn't made yet.
  L1Node node_ = Must(ConnectL1(Context(), anvil_.HTTP()));
  crypto::PrivateKey key_ = Must(crypto::HexToECDSA(anvil_.Key()));
  Address from_ = crypto::PubkeyToAddress(key_.Public());
  SignerFn signer_ = SignerFnFromBind(PrivateKeySignerFn(key_, node_.ChainID));
};

// The node suggests tips from what recent blocks paid, so the deployer's own padded tips come back
// as the next suggestion. Without a ceiling each stage would raise the price for the one after it.
TEST_F(OnANode, PricesArePaddedWithoutFeedingOnThemselves) {
  const txmgr::GasPrices first = Must(DeployerGasPriceEstimator(Context(), *node_.Client));
  EXPECT_EQ(first.TipCap, 20 * kGwei);
  EXPECT_EQ(first.BaseFee, 3 * kGwei / 2);

  const auto broadcaster = Keyed();
  // Two stages on one broadcaster: the second already pays a tip that the first one's 20 gwei has
  // raised. The estimate after both must stand at 100 gwei and climb no further.
  for (int stage = 0; stage < 2; ++stage) {
    broadcaster->Hook({.To = kPayee});
    ASSERT_OK(broadcaster->Broadcast(Context(), StageChecks(Clock::System())).Err);
  }
  EXPECT_EQ(Must(DeployerGasPriceEstimator(Context(), *node_.Client)).TipCap, 100 * kGwei);
}

TEST_F(OnANode, EveryRecordIsSentAndJudgedInItsPlace) {
  // The first record goes out at nonce 0, which fixes the address before anything is sent. The
  // second record can therefore call the contract that the first makes in the same stage.
  const Address created = crypto::CreateAddress(from_, 0);
  const Hash salt = BigToHash(7);
  // One record for each outcome: a creation that holds, a call that reverts, a CREATE2 creation
  // through the deterministic deployer, and a creation that lands at another address than the
  // script expects. The failures at nonces 1 and 3 must not keep the others from being sent.
  const std::vector<script::Broadcast> records = {
      {.To = created, .Input = kCreation, .Value = U256(5), .Type = BroadcastType::kCreate},
      {.To = created},
      {.To =
           crypto::CreateAddress2(script::DeterministicDeployerAddress, salt, Keccak256(kCreation)),
       .Input = kCreation,
       .Salt = salt,
       .Type = BroadcastType::kCreate2},
      {.To = kPayee, .Input = kCreation, .Type = BroadcastType::kCreate},
  };
  const auto broadcaster = Keyed();
  // The order of hooking gives the nonces, so records[i] is sent at nonce i and judged in
  // results[i].
  std::ranges::for_each(records, std::bind_front(&Broadcaster::Hook, broadcaster.get()));

  const auto [results, error] = broadcaster->Broadcast(Context(), StageChecks(Clock::System()));
  ASSERT_EQ(results.size(), 4);
  EXPECT_OK(results[0].Err);
  EXPECT_THAT(node_.Client->BalanceAt(Context(), created, eth::kLatest), Gives(BigInt(5)));
  // A reverted transaction keeps its receipt beside the error, since it was mined and used up its
  // nonce.
  EXPECT_EQ(results[1].Receipt.value().Status, chain::ReceiptStatusFailed);
  EXPECT_OK(results[2].Err);
  EXPECT_THAT(log_.Text(),
              HasSubstr(fmt::format("transaction broadcasted\" id={} nonce=2", records[2].ID())));
  EXPECT_THAT(log_.Text(), HasSubstr("completed=3 total=4 nonce=2"));
  EXPECT_EQ(Sent(results[2]).To(), script::DeterministicDeployerAddress);
  // The deterministic deployer takes the salt's 32 bytes followed by the init code, with no
  // selector before them.
  EXPECT_EQ(Sent(results[2]).Data(), Concat(salt, kCreation));
  EXPECT_THAT(
      error,
      FailsWith(fmt::format(
          "2 errors occurred:\n\t* transaction {} at nonce 1 (calls {}) reverted on L1: "
          "revert without a reason\n\t* transaction {} "
          "created a contract at {}, but the script expects it at {}\n\n",
          results[1].TxHash, created, results[3].TxHash, crypto::CreateAddress(from_, 3), kPayee)));

  // Cancelled from the start, so a request under it could not succeed. That Broadcast still
  // returns without an error or results also shows that the first call emptied the queue, though
  // two of its records failed.
  const Context ended;
  ended.Cancel();
  const BroadcastReport again = broadcaster->Broadcast(ended, StageChecks(ended.GetClock()));
  EXPECT_OK(again.Err) << "an empty queue needs no request";
  EXPECT_TRUE(again.Results.empty());
}

TEST_F(OnANode, TakesRecordsFromSeveralThreads) {
  const auto broadcaster = Keyed();
  {
    // The inner scope joins the threads at its end, so that every Hook has returned before
    // Broadcast takes the queue. Without it a late record could miss the stage.
    std::vector<std::jthread> hosts;
    for (int host = 0; host < 4; ++host) {
      hosts.emplace_back([&] {
        broadcaster->Hook({.To = kPayee});
        broadcaster->Hook({.To = kPayee, .Value = U256(1)});
      });
    }
  }
  const BroadcastReport report = broadcaster->Broadcast(Context(), StageChecks(Clock::System()));
  EXPECT_OK(report.Err);
  EXPECT_EQ(report.Results.size(), 8);
  // Four threads each sent one record of 1 wei and one of none, so 4 wei arrive if no record was
  // lost or doubled.
  EXPECT_THAT(node_.Client->BalanceAt(Context(), kPayee, eth::kLatest), Gives(BigInt(4)));
}

TEST_F(OnANode, NoRecordTakesTheNonceOfOneThatCouldNotBeSigned) {
  // The lambda takes its own copy of the working signer before signer_ is overwritten; calling
  // signer_ from inside would recurse. A creation has no To, which is how it is told apart here.
  signer_ = [sign = signer_](const Context& context, const Address& from,
                             const chain::Transaction& tx) {
    return tx.To() ? sign(context, from, tx) : Error("no creations");
  };
  // Before the broadcaster, which its sends may still ask as it closes.
  test::ManualClock clock;
  const auto broadcaster = Keyed();
  broadcaster->Hook({.Input = kCreation, .Type = BroadcastType::kCreate});
  broadcaster->Hook({.To = kPayee});

  auto run = test::InBackground(
      [&] { return broadcaster->Broadcast(Context(clock), StageChecks(clock)); });
  // Goes through 29 pauses of 2 seconds, 58 seconds on the manual clock. It waits for a sleeper
  // before each step, since time moved on while nobody sleeps would not end a later pause. By then
  // the send must have given up, or run.get() below would block.
  for (int pause = 1; pause < 30; ++pause) {
    clock.AwaitSleepers(1, 2s);
    clock.Advance(2s);
  }
  const BroadcastReport report = run.get();
  EXPECT_THAT(report.Results.at(0).Err, FailsWith(HasSubstr("no creations")));
  EXPECT_THAT(report.Results.at(1).Err, FailsWith(ErrNotSent));
  // Were the call sent at nonce 0 in place of the creation, a later run would find the creation's
  // nonce taken and its contract at another address.
  EXPECT_THAT(node_.Client->PendingNonceAt(Context(), from_), Gives(0));
}

// A rehearsal sends nothing and plans what the broadcaster then sends, and sends only that, with
// no less gas than the plan gives.
TEST_F(OnANode, ARehearsalPlansWhatTheBroadcasterThenSendsAlone) {
  const auto rehearsed = Keyed();
  const std::unique_ptr<KeyedBroadcaster> rehearsal = rehearsed->Rehearse(Context());
  ASSERT_EQ(rehearsal->BeginStage("first"), 0);
  // Planned at (50,000 + 21,000) * 2 = 142,000 gas. The stage's name and the three records are
  // repeated below, since a plan only matches a run that sends the same.
  rehearsal->Hook({.To = kPayee, .GasUsed = 50'000});
  rehearsal->Hook({.To = kPayee, .Value = U256(3)});
  rehearsal->Hook({.To = kPayee, .Input = {0xaa, 0xbb, 0xcc, 0xdd}});
  ASSERT_OK(rehearsal->Broadcast(Context(), StageChecks(Clock::System())).Err);
  Rehearsed plan = Must(rehearsal->Conclude(Context()));
  EXPECT_THAT(node_.Client->PendingNonceAt(Context(), from_), Gives(0));

  ASSERT_EQ(plan.Txs.size(), 3);
  EXPECT_EQ(plan.Txs[0].Nonce, 0);
  EXPECT_EQ(plan.Txs[0].GasLimit, (50'000 + 21'000) * 2);
  EXPECT_EQ(plan.Txs[1].Nonce, 1);
  EXPECT_EQ(plan.Txs[1].Value, 3);
  // The tip that the run's own tips raise the node's suggestion to, 100 gwei, and twice one and a
  // half times the base fee of 1 gwei.
  EXPECT_EQ(plan.Txs[1].FeeCap, 103 * kGwei);
  // What a transaction is expected to pay for each gas: the tip of 100 gwei and the present base
  // fee of 1 gwei, without the room that the fee cap leaves.
  EXPECT_EQ(plan.GasPrice, 101 * kGwei);
  EXPECT_EQ(plan.Balance, Must(node_.Client->BalanceAt(Context(), from_, eth::kLatest)));
  // Makes the plan differ from what the broadcaster would work out by itself, so that the last
  // check can tell that the limit came from the plan: 143,000 and not 142,000.
  plan.Txs[0].GasLimit += 1'000;

  // A stage that would send other than the plan sends nothing, and names what differs.
  const std::pair<script::Broadcast, std::string> changed[] = {
      {{.To = kPayee, .Value = U256(4)},
       "at nonce 1 that differs from the plan that the run "
       "showed, so nothing of the stage was sent: it carries 4 "
       "wei, the planned one 3"},
      {{.To = kPayee, .Input = {0xaa, 0xbb, 0xee, 0xdd}},
       "at nonce 2 that differs from the plan that the run showed, so nothing of the stage was "
       "sent: its input of 4 bytes differs from the planned one's of 4 from byte 2 on (0xeedd "
       "against 0xccdd)"},
  };
  // Each round changes one record and keeps the other two as planned: the value at nonce 1 first,
  // then the input at nonce 2. Bytes count from 0, so inputs that share 0xaabb differ from byte 2
  // on.
  for (size_t i = 0; i < std::size(changed); ++i) {
    const auto refused = Keyed();
    refused->Follow(plan);
    refused->BeginStage("first");
    refused->Hook({.To = kPayee, .GasUsed = 50'000});
    refused->Hook(i == 0 ? changed[0].first : script::Broadcast{.To = kPayee, .Value = U256(3)});
    refused->Hook(i == 1 ? changed[1].first
                         : script::Broadcast{.To = kPayee, .Input = {0xaa, 0xbb, 0xcc, 0xdd}});
    EXPECT_THAT(refused->Broadcast(Context(), StageChecks(Clock::System())).Err,
                FailsWith(fmt::format("stage first would send a transaction {}. L1 changed since "
                                      "the plan was made",
                                      changed[i].second)));
    // The record at nonce 0 matches the plan in both rounds, yet isn't sent either: the whole
    // stage is compared before its first transaction goes out.
    EXPECT_THAT(node_.Client->PendingNonceAt(Context(), from_), Gives(0));
  }

  const auto followed = Keyed();
  followed->Follow(plan);
  followed->BeginStage("first");
  followed->Hook({.To = kPayee, .GasUsed = 50'000});
  followed->Hook({.To = kPayee, .Value = U256(3)});
  followed->Hook({.To = kPayee, .Input = {0xaa, 0xbb, 0xcc, 0xdd}});
  const BroadcastReport sent = followed->Broadcast(Context(), StageChecks(Clock::System()));
  ASSERT_OK(sent.Err);
  EXPECT_EQ(Sent(sent.Results.at(0)).Gas(), (50'000 + 21'000) * 2 + 1'000);
}

/// A node that mines only when told to.
class OnAStillNode : public OnANode {
 protected:
  // Without mining, a transaction stays in the pool until a test calls anvil_mine, so its fees can
  // be read and its replacement seen.
  OnAStillNode() : OnANode({"--no-mining"}) {}

  /// The pending transaction of the deployer with this nonce, once the node holds it.
  json::Value AwaitPending(uint64_t nonce) const {
    // A minute of real time, apart from a test's manual clock, so that a transaction that never
    // arrives ends the test with the pool's content and not in a hang.
    const Context patience = Context().WithTimeout(1min);
    for (;;) {
      const json::Value pool = Call("txpool_content");
      for (const auto& [sender, txs] : pool["pending"].Members()) {
        // Compares parsed addresses, as the same address can be written in hex with letters of
        // either case.
        if (HexToAddress(sender) == from_ && txs.Find(std::to_string(nonce))) {
          return txs[std::to_string(nonce)];
        }
      }
      if (!patience.Sleep(5ms)) {
        Panic("the node never held the transaction: " + pool.String());
      }
    }
  }
};

// An earlier run signed a transaction with less gas than it uses, which waits in the pool: the plan
// counts its replacement, with the gas that it will have and at the bump over its fees that the
// node asks of one.
// A recorded transaction that waits in the pool is planned at what it offers while the base fee is
// within it; one with too little gas, as its replacement will be signed.
TEST_F(OnAStillNode, ARehearsalPlansARecordedTransactionThatWaitsAsItWillBeSent) {
  // Replaces tells whether the waiting transaction has too little gas to be kept, and also picks
  // the fees it is signed with: 200 and 300 gwei if so, else 2 and 3.
  struct Case {
    std::string_view Name;
    uint64_t Gas;
    bool Replaces;
    uint64_t PlannedGas;
    int64_t PlannedFeeCap;
  };
  constexpr uint64_t kNeed = (50'000 + 21'000) * 2;
  // The need before padding is 71,000 gas. 30,000 falls short of it, so a replacement is planned
  // at the padded 142,000 and a tenth over the old fee cap: 300 * 1.1 = 330 gwei. 100,000 is below
  // the padded limit but covers the need, so that transaction stays as it was signed.
  const Case cases[] = {
      {"with too little gas", 30'000, true, kNeed, 330 * kGwei},
      {"with the gas that it needs", 100'000, false, 100'000, 3 * kGwei},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    // Both cases share one node and use nonce 0. Left in the pool, the first case's transaction at
    // 300 gwei would keep out the second's at 3.
    Call("anvil_dropAllTransactions");
    const chain::Transaction waiting = Must(signer_(
        Context(), from_,
        chain::NewTx(chain::DynamicFeeTx{.ChainID = node_.ChainID,
                                         .GasTipCap = test.Replaces ? 200 * kGwei : 2 * kGwei,
                                         .GasFeeCap = test.Replaces ? 300 * kGwei : 3 * kGwei,
                                         .Gas = test.Gas,
                                         .To = kPayee})));
    ASSERT_OK(node_.Client->SendTransaction(Context(), waiting));
    AwaitPending(0);

    const auto broadcaster = Keyed();
    // Stands in for the record of an earlier run: the signed bytes are stored gzipped beside their
    // hash, and the callback that gets the entries does nothing. Reconcile must come before
    // Rehearse, so that the plan knows of the waiting transaction.
    broadcaster->Record().Open({{.Nonce = 0,
                                 .Stage = "first",
                                 .Hash = Must(waiting.Hash()),
                                 .Raw = GzipBytes(Must(waiting.MarshalBinary()))}},
                               [](const std::vector<RecordedTransaction>&) { return Status(); });
    ASSERT_OK(broadcaster->Reconcile(Context(), [](std::string_view) { return false; }));
    const std::unique_ptr<KeyedBroadcaster> rehearsal = broadcaster->Rehearse(Context());
    ASSERT_EQ(rehearsal->BeginStage("first"), 0);
    rehearsal->Hook({.To = kPayee, .GasUsed = 50'000});
    ASSERT_OK(rehearsal->Broadcast(Context(), StageChecks(Clock::System())).Err);
    const Rehearsed plan = Must(rehearsal->Conclude(Context()));

    ASSERT_EQ(plan.Txs.size(), 1);
    // Signed and Replaces exclude each other here: a kept transaction already has its signature,
    // while a replacement is yet to be signed.
    EXPECT_EQ(plan.Txs[0].Replaces, test.Replaces);
    EXPECT_EQ(plan.Txs[0].Signed, !test.Replaces);
    EXPECT_EQ(plan.Txs[0].GasLimit, test.PlannedGas);
    EXPECT_EQ(plan.Txs[0].FeeCap, test.PlannedFeeCap);
    // No value is sent, so the most it can cost is gas alone: 100,000 * 3 gwei = 0.0003 ETH in the
    // second case.
    EXPECT_EQ(plan.Txs[0].MostCost(), BigInt(test.PlannedGas) * test.PlannedFeeCap);
  }
}

TEST_F(OnAStillNode, RaisesTheTipOfAWaitingTransactionAfterTheNodesSuggestionFell) {
  // A block whose tip the node then suggests, so that the stage pays the 100 gwei ceiling.
  const crypto::PrivateKey other = Must(crypto::HexToECDSA(anvil_.Key(1)));
  const auto other_signer = SignerFnFromBind(PrivateKeySignerFn(other, node_.ChainID));
  const chain::Transaction tip =
      Must(other_signer(Context(), crypto::PubkeyToAddress(other.Public()),
                        chain::NewTx(chain::DynamicFeeTx{.ChainID = node_.ChainID,
                                                         .GasTipCap = 20 * kGwei,
                                                         .GasFeeCap = 30 * kGwei,
                                                         .Gas = 21'000,
                                                         .To = kPayee})));
  ASSERT_OK(node_.Client->SendTransaction(Context(), tip));
  Call("anvil_mine", 1);

  test::ManualClock clock;
  const auto broadcaster = Keyed();
  broadcaster->Hook({.To = kPayee});
  auto run = test::InBackground(
      [&] { return broadcaster->Broadcast(Context(clock), StageChecks(clock)); });
  const json::Value first = AwaitPending(0);
  EXPECT_EQ(first["maxPriorityFeePerGas"].Text(), fmt::format("{:#x}", 100 * kGwei));

  // Blocks without it, which bring the suggestion down to the node's least tip.
  const BigInt fee_cap = BigInt::Parse(first["maxFeePerGas"].Text().substr(2), 16).value();
  // One wei above the waiting transaction's fee cap, so that the next block can't include it and
  // is mined empty.
  Call("anvil_setNextBlockBaseFeePerGas", hex::EncodeBig(fee_cap + 1));
  Call("anvil_mine", 1);
  const Context patience = Context().WithTimeout(1min);
  while (Call("eth_maxPriorityFeePerGas").Text() != fmt::format("{:#x}", kGwei)) {
    ASSERT_OK(patience.Sleep(5ms)) << "the node still suggests the tip of the first block";
  }

  // Moves time on by a second whenever the send waits for it, for so long or until it ends.
  const auto pass = [&](Duration time) {
    for (Duration passed{}; passed < time && run.wait_for(1ms) != std::future_status::ready;) {
      if (clock.Sleepers(1s) != 0) {
        clock.Advance(1s);
        passed += 1s;
      }
    }
  };
  pass(48s);
  // The bump at 48 seconds reaches the pool a moment later, while the clock moves on by a second
  // at the most.
  json::Value bumped = AwaitPending(0);
  // A replacement keeps the nonce but has another hash. The flag lets the extra second pass just
  // once; later rounds wait in real time only, so a bump due at 50 seconds or later would not be
  // taken for this one.
  for (bool late = false; bumped["hash"].Text() == first["hash"].Text(); late = true) {
    if (!late) {
      pass(1s);
    }
    ASSERT_OK(patience.Sleep(5ms)) << "the transaction was not replaced at 48 seconds";
    bumped = AwaitPending(0);
  }
  // A tenth over the tip that the transaction already offers, 100 * 1.1 = 110 gwei. A tip taken
  // anew from the fallen suggestion would be lower, and the node would refuse it as a replacement.
  EXPECT_EQ(bumped["maxPriorityFeePerGas"].Text(), fmt::format("{:#x}", 110 * kGwei));

  Call("anvil_mine", 1);
  // The send learns of the receipt only as its clock moves on, so time must pass after the block
  // is mined.
  pass(1min);
  EXPECT_OK(run.get().Err);
  // The first transaction and its replacement share a nonce, so a count of 1 shows that just one
  // of them was mined.
  EXPECT_EQ(Call("eth_getTransactionCount", from_, "latest").Text(), "0x1");
}

TEST_F(OnANode, AStageThatTheNodeRefusesNamesTheNodesReason) {
  // A fresh key's account holds nothing on the node. The address and the signer must be replaced
  // along with it, and all before Keyed() reads them.
  key_ = Must(crypto::GenerateKey());
  from_ = crypto::PubkeyToAddress(key_.Public());
  signer_ = SignerFnFromBind(PrivateKeySignerFn(key_, node_.ChainID));
  // Before the broadcaster, which its sends may still ask as it closes.
  test::ManualClock clock;
  const auto broadcaster = Keyed();
  broadcaster->Hook({.To = kPayee});
  broadcaster->Hook({.To = kPayee});

  auto run = test::InBackground(
      [&] { return broadcaster->Broadcast(Context(clock), StageChecks(clock)); });
  // The send retries for as long as it sees fit, so the loop has no fixed length and moves the
  // clock on until the run ends.
  while (run.wait_for(1ms) != std::future_status::ready) {
    if (clock.Sleepers(1s) != 0) {
      clock.Advance(1s);
    }
  }
  const BroadcastReport report = run.get();
  // A refusal for want of funds comes with the figures: what the account holds, what the
  // transaction needs at the fee cap that it was signed with, and what to fund the account with.
  EXPECT_THAT(
      report.Results.at(0).Err,
      FailsWith(ContainsRegex(fmt::format(
          "the node refused it for want of funds: .*failed to get tx into the mempool: "
          "Insufficient funds for gas.*: {} holds 0 ETH, but its transaction 1 of 1 \\(stage "
          ", nonce 0\\) needs 0.000966 ETH when the node takes it: 42000 gas at up to "
          "23000000000 wei. The whole run needs up to 0.000966 ETH: fund it with 0.000966 ETH "
          "more",
          from_.Hex()))));
  // The second record fails for the gap before it, not for want of funds, so the error leads back
  // to the first.
  EXPECT_THAT(report.Results.at(1).Err, FailsWith(txmgr::ErrEarlierNonceMissing));
}

TEST_F(OnANode, AnAccountWithoutCodeAnswersNoQuery) {
  // A call to an account without code succeeds with empty output, so the failure shows only when
  // the result is unpacked.
  EXPECT_THAT(cvcm::Contract(kPayee, *node_.Client).GenericAddressGetter(Context(), "oracle"),
              FailsWith(HasSubstr("failed to unpack result")));
}

/// Answers with a receipt that holds the given logs.
struct LoggingBroadcaster : Broadcaster {
  explicit LoggingBroadcaster(std::vector<chain::Log> logs) : Receipt{.Logs = std::move(logs)} {}

  BroadcastReport Broadcast(const Context&, const StageChecks&) override {
    return {{{.Receipt = Receipt}}};
  }
  bool Hook(script::Broadcast) override { return true; }

  chain::Receipt Receipt;
};

/// An event of chain 0 from the manager at the zero address whose payload has `words` words, each
/// of which holds `fill`.
chain::Log Deployed(const Address& deployer, size_t words, uint8_t fill) {
  // The topics are the signature's hash and the two indexed inputs. The data is the ABI encoding
  // of a single bytes value: its offset 32, its length, then the payload. For 15 words the length
  // is 480.
  return {.Topics = {Keccak256(AsBytes("Deployed(uint256,address,bytes)")), BigToHash(0),
                     BytesToHash(deployer)},
          .Data = Concat(BigToHash(32), BigToHash(32 * words), Bytes(32 * words, fill))};
}

TEST_F(OnANode, TheManagersFirstEventGivesTheAddresses) {
  // The events' manager is sent nothing, but a call must find code there.
  Call("anvil_setCode", Address(), "0x00");
  // Each call makes a new broadcaster with its own logs. The project selects the artifacts that
  // the input is packed with.
  const auto deploy = [&](std::vector<chain::Log> logs, const std::string& project = "devnet") {
    LoggingBroadcaster broadcaster(std::move(logs));
    const script::StatDirFs artifacts(test::ForgeDir(project) / "forge-artifacts");
    return cvcm::DeployCVChainRaw(Context(), StageChecks(Clock::System()), *node_.Client,
                                  broadcaster, {.Deployer = from_}, artifacts, {});
  };
  const chain::Log anonymous;
  const chain::Log unrelated = {.Topics = {BigToHash(1)}};
  // The same event from another contract that the call made, and the manager's for another chain
  // or another deployer.
  chain::Log elsewhere = Deployed(from_, 15, 3);
  elsewhere.Address = BigToAddress(1);
  chain::Log other_chain = Deployed(from_, 15, 4);
  other_chain.Topics.at(1) = BigToHash(902);
  const chain::Log other_deployer = Deployed(kPayee, 15, 5);

  // Five events that must be passed over come first, then two that match. An address of 0x01 bytes
  // shows that the first match wins, not the last.
  EXPECT_EQ(Must(deploy({anonymous, unrelated, elsewhere, other_chain, other_deployer,
                         Deployed(from_, 15, 1), Deployed(from_, 15, 2)}))
                .Output.DelayedWETHPermissionlessGameProxy,
            BytesToAddress(Bytes(20, 1)));
  EXPECT_THAT(deploy({anonymous, unrelated, elsewhere, other_chain, other_deployer}),
              FailsWith("failed to find Deployed event"));
  // One word short of the 15 that the output takes: the event is found, but its payload can't be
  // decoded.
  EXPECT_THAT(deploy({Deployed(from_, 14, 1)}),
              FailsWith(HasSubstr("failed to unpack DeployOutput")));
  // There are no logs either, yet the error is about packing, so the input is packed before an
  // event is looked for.
  EXPECT_THAT(deploy({}, "deployer_project"), FailsWith(HasSubstr("failed to pack deploy input")));
}

TEST_F(OnANode, FindsTheManagersEventByTheNamesOfItsIndexedInputs) {
  const script::StatDirFs artifacts(test::ForgeDir("deployer_project") / "forge-artifacts");
  const script::Artifact emitter =
      Must(script::ArtifactsFS{artifacts}.ReadArtifact("SwappedEvents.sol", "SwappedEvents"));
  const auto broadcaster = Keyed();
  // The creation is hooked first and so gets nonce 0, which lets the calls below name the manager
  // before it exists.
  const Address manager = crypto::CreateAddress(from_, 0);
  broadcaster->Hook({.To = manager,
                     .Input = emitter.Bytecode.Object,
                     .GasUsed = 1'000'000,
                     .Type = BroadcastType::kCreate});
  // Chain 901 gets two events and 902 one, with different outputs, so that a search must tell
  // apart both the chains and the calls within one chain.
  for (const auto& [chain_id, output] : {std::pair{901, "a"}, {902, "b"}, {901, "c"}}) {
    broadcaster->Hook(
        {.To = manager,
         .Input = Must(emitter.ABI.Pack("emitFor", BigInt(chain_id), AsBytes(output))),
         .GasUsed = 100'000});
  }
  ASSERT_OK(broadcaster->Broadcast(Context(), StageChecks(Clock::System())).Err);

  // Only an event of a transaction that made the very call counts.
  const auto find = [&](const abi::ABI& abi, int64_t chain_id, const Address& deployer,
                        std::string_view output) {
    const eth::CallMsg call = {
        .From = deployer,
        .To = manager,
        .Data = Must(emitter.ABI.Pack("emitFor", BigInt(chain_id), AsBytes(output)))};
    return cvcm::FindDeployedEvent(Context(), *node_.Client, abi, call, BigInt(chain_id));
  };
  const auto data = [](char output) {
    // A bytes value of length 1 is padded with zeros on the right to a full word, so the character
    // is the first byte and not the last.
    Bytes padded(32);
    padded[0] = static_cast<uint8_t>(output);
    return Concat(BigToHash(32), BigToHash(1), padded);
  };
  for (const char output : {'a', 'c'}) {
    // The pointer and the length make a view of one character; the pointer alone would be read on
    // past it for a terminator.
    const std::optional<chain::Log> found = Must(find(emitter.ABI, 901, from_, {&output, 1})).Ours;
    ASSERT_TRUE(found) << output;
    EXPECT_EQ(found->Data, data(output));
  }

  // Else the latest event of the chain tells who deployed it, and how.
  const std::optional<chain::Log> first = Must(find(emitter.ABI, 901, from_, "a")).Ours;
  const std::optional<chain::Log> latest = Must(find(emitter.ABI, 901, from_, "c")).Ours;
  const std::optional<chain::Log> of_902 = Must(find(emitter.ABI, 902, from_, "b")).Ours;
  ASSERT_TRUE(first && latest && of_902);
  // Output d was never emitted, so both events of 901 come back, newest first. The call for 902 is
  // right but for its sender, so its event counts as another's. Chain 903 has no events.
  const std::pair<cvcm::DeployedEvents, std::vector<Hash>> others[] = {
      {Must(find(emitter.ABI, 901, from_, "d")), {latest->TxHash, first->TxHash}},
      {Must(find(emitter.ABI, 902, kPayee, "b")), {of_902->TxHash}},
      {Must(find(emitter.ABI, 903, from_, "c")), {}},
  };
  for (const auto& [events, txs] : others) {
    EXPECT_EQ(events.Ours, std::nullopt);
    ASSERT_EQ(events.Others.size(), txs.size());
    for (size_t index = 0; index < txs.size(); ++index) {
      EXPECT_EQ(events.Others[index].Tx, txs[index]);
      // The deployer comes from the event and not from the query: the second search asks as kPayee
      // and still learns of from_.
      EXPECT_EQ(events.Others[index].Deployer, from_);
      EXPECT_FALSE(events.Others[index].Input.empty());
    }
  }

  // An ABI without the event is an error of its own, and is not reported as a chain that nobody
  // deployed.
  const script::Artifact probe =
      Must(script::ArtifactsFS{artifacts}.ReadArtifact("Probe.sol", "Marker"));
  EXPECT_THAT(find(probe.ABI, 901, from_, "c"),
              FailsWith("the contracts manager declares no Deployed event"));
}

}  // namespace
}  // namespace cv::deployer
