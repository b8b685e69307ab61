// How the keyed broadcaster takes up a stage that an earlier run began: each record meets the
// transaction that the work directory's record holds at its nonce, and nothing is signed again.

#include "chain/hashes.h"
#include "chain/signer.h"
#include "crypto/keys.h"
#include "deployer/broadcaster/keyed.h"
#include "deployer/scripted_node.h"
#include "net/eth/client.h"
#include "net/rpc/client.h"
#include "net/txmgr/nonces.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/peer.h"

namespace cv::deployer {
namespace {

using namespace std::chrono_literals;

constexpr uint64_t kChainID = 900;
constexpr uint64_t kHead = 20;
constexpr std::string_view kStage = "deploy-tessaran";
constexpr Address kPayee = HexToAddress("0xabcd");

/// The script's record at `nonce`; records differ by their values.
script::Broadcast RecordAt(uint64_t nonce) {
  return {.To = kPayee, .Input = {0x01, static_cast<uint8_t>(nonce)}, .Value = U256(nonce)};
}

/// An L1 node played from a table. Its chain is `kHead` blocks of one form; the last holds all that
/// it mined, which it mines as soon as it is handed it, unless the transaction waits behind a nonce
/// that is free. It knows one account.
class PlayedNode final : public AnsweringNode {
 public:
  /// Mines `tx` into the last block.
  void Mine(const chain::Transaction& tx) {
    const std::scoped_lock lock(mutex_);
    MineLocked(tx);
  }

  void SetCount(uint64_t count) {
    const std::scoped_lock lock(mutex_);
    count_ = before_ = count;
  }

  /// Answers the next `times` reads of the count at the head with `count`, as a replica that lags
  /// behind a balancer does.
  void Stale(uint64_t count, int times) {
    const std::scoped_lock lock(mutex_);
    stale_ = count;
    stale_left_ = times;
  }

  /// Whether it answers look-ups of a transaction or its receipt by hash; a node that keeps no
  /// index of old transactions answers none.
  void SetIndexed(bool indexed) {
    const std::scoped_lock lock(mutex_);
    indexed_ = indexed;
  }

  /// Refuses from now on every transaction for want of funds, as it does for an account that holds
  /// nothing, which its balance then says.
  void Drain() {
    const std::scoped_lock lock(mutex_);
    drained_ = true;
  }

  /// Takes what it mined at `nonces` out of its chain, as a reorganisation does.
  void TakeOut(const std::vector<uint64_t>& nonces) {
    const std::scoped_lock lock(mutex_);
    std::erase_if(mined_, [&](const chain::Transaction& tx) {
      return std::ranges::find(nonces, tx.Nonce()) != nonces.end();
    });
    count_ = before_ = std::ranges::min(nonces);
  }

  /// How many transactions it was handed that had to wait behind a free nonce.
  int SentBehindAGap() const {
    const std::scoped_lock lock(mutex_);
    return behind_;
  }

  std::vector<chain::Transaction> Sent() const {
    const std::scoped_lock lock(mutex_);
    return sent_;
  }

  Address Account;

 private:
  Result<json::Value> Answer(const rpc::Message& message) override {
    const std::scoped_lock lock(mutex_);
    return Answer(message.Method, message.Params.value_or(json::Value()));
  }

  void MineLocked(const chain::Transaction& tx) {
    if (tx.Nonce() > count_) {
      waiting_.push_back(tx);
      return;
    }
    mined_.push_back(tx);
    count_ = std::max(count_, tx.Nonce() + 1);
    const auto next = std::ranges::find(waiting_, count_, &chain::Transaction::Nonce);
    if (next != waiting_.end()) {
      const chain::Transaction waited = *next;
      waiting_.erase(next);
      MineLocked(waited);
    }
  }

  Result<json::Value> Answer(std::string_view method, const json::Value& params) {
    if (method == "eth_getTransactionCount") {
      const std::string_view block = params.At(1).Text();
      const bool head = !block.starts_with("0x") || CV_TRY(hex::DecodeUint64(block)) >= kHead;
      if (head && stale_left_ > 0) {
        --stale_left_;
        return test::JSON(Quantity(stale_));
      }
      return test::JSON(Quantity(head ? count_ : before_));
    }
    if (method == "eth_getBlockByNumber") {
      const std::string_view block = params.At(0).Text();
      const uint64_t number = block.starts_with("0x") ? CV_TRY(hex::DecodeUint64(block)) : kHead;
      return number > kHead ? json::Value() : Block(number, params.At(1).IsTrue());
    }
    if (!indexed_ &&
        (method == "eth_getTransactionReceipt" || method == "eth_getTransactionByHash")) {
      return json::Value();
    }
    if (method == "eth_getTransactionReceipt") {
      const chain::Transaction* tx = Mined(HexToHash(params.At(0).Text()));
      return tx != nullptr ? test::JSON(Must(json::Marshal(ReceiptOf(*tx)))) : json::Value();
    }
    if (method == "eth_getTransactionByHash") {
      const Hash hash = HexToHash(params.At(0).Text());
      if (const chain::Transaction* tx = Mined(hash)) {
        return test::JSON(InBlock(*tx));
      }
      const auto waiting = std::ranges::find(
          waiting_, hash, [](const chain::Transaction& tx) { return Must(tx.Hash()); });
      return waiting != waiting_.end() ? test::JSON(InPool(*waiting)) : json::Value();
    }
    if (drained_ && method == "eth_getBalance") {
      return test::JSON(Quantity(0));
    }
    if (drained_ && method == "eth_sendRawTransaction") {
      return Errorf("insufficient funds for gas * price + value");
    }
    if (method == "eth_sendRawTransaction") {
      chain::Transaction tx;
      CV_TRY(tx.UnmarshalBinary(FromHex(params.At(0).Text())));
      sent_.push_back(tx);
      behind_ += tx.Nonce() > count_ ? 1 : 0;
      MineLocked(tx);
      return test::JSON(fmt::format(R"("{}")", Must(tx.Hash())));
    }
    if (method == "eth_blockNumber") {
      return test::JSON(Quantity(kHead));
    }
    if (method == "eth_maxPriorityFeePerGas") {
      return test::JSON(Quantity(kGwei));
    }
    return Errorf("the method {} does not exist", method);
  }

  static std::string Quantity(uint64_t value) {
    return fmt::format(R"("{}")", hex::EncodeUint64(value));
  }

  static chain::Header HeaderAt(uint64_t number) {
    return {.UncleHash = chain::EmptyUncleHash,
            .TxHash = BigToHash(1),
            .Number = BigInt(number),
            .GasLimit = 10'000'000,
            .BaseFee = BigInt(kGwei)};
  }

  static Hash HashAt(uint64_t number) { return Must(HeaderAt(number).Hash()); }

  json::Value Block(uint64_t number, bool with_transactions) const {
    std::vector<std::string> txs;
    for (const chain::Transaction& tx :
         number == kHead ? mined_ : std::vector<chain::Transaction>()) {
      txs.push_back(with_transactions ? InBlock(tx) : fmt::format(R"("{}")", Must(tx.Hash())));
    }
    return test::JSON(fmt::format(R"({{"hash":"{}","transactions":[{}],"uncles":[],{})",
                                  HashAt(number), fmt::join(txs, ","),
                                  Must(json::Marshal(HeaderAt(number))).substr(1)));
  }

  std::string InBlock(const chain::Transaction& tx) const {
    return fmt::format(R"({{"from":"{}","blockHash":"{}","blockNumber":"{}",{})", Account,
                       HashAt(kHead), hex::EncodeUint64(kHead), Must(json::Marshal(tx)).substr(1));
  }

  std::string InPool(const chain::Transaction& tx) const {
    return fmt::format(R"({{"from":"{}",{})", Account, Must(json::Marshal(tx)).substr(1));
  }

  const chain::Transaction* Mined(const Hash& hash) const {
    const auto mined = std::ranges::find(
        mined_, hash, [](const chain::Transaction& tx) { return Must(tx.Hash()); });
    return mined != mined_.end() ? &*mined : nullptr;
  }

  static chain::Receipt ReceiptOf(const chain::Transaction& tx) {
    return {.Status = chain::ReceiptStatusSuccessful,
            .TxHash = Must(tx.Hash()),
            .BlockHash = HashAt(kHead),
            .BlockNumber = BigInt(kHead)};
  }

  mutable std::mutex mutex_;
  uint64_t before_ = 0;  ///< The account's count before the last block.
  uint64_t count_ = 0;   ///< And after it.
  uint64_t stale_ = 0;
  int stale_left_ = 0;
  std::vector<chain::Transaction> mined_;
  std::vector<chain::Transaction> waiting_;  ///< Behind a free nonce.
  std::vector<chain::Transaction> sent_;
  int behind_ = 0;
  bool indexed_ = true;
  bool drained_ = false;
};

/// A stage that an earlier run began, taken up by a run that starts with the account's count at
/// `Count`.
struct Case {
  std::string Name;
  std::vector<uint64_t> Recorded;  ///< The nonces that the record holds for the stage.
  std::vector<uint64_t> Mined;     ///< Those of them that the node mined.
  uint64_t Count = 7;
  /// How many transactions another sender of the key has the node mine, from `Count` on, after
  /// the stage began and before it is broadcast.
  uint64_t MinedElsewhere = 0;
  std::vector<script::Broadcast> Hooked;
  std::vector<uint64_t> Sent;  ///< The recorded transactions that go to the node again.
  std::string Stage = std::string(kStage);  ///< That which runs; the record's others are finished.
  /// What a reorganisation takes out of the node's chain once the run has reconciled the record.
  std::vector<uint64_t> TakenOut;
  /// Whether the account is drained once the run has reconciled the record.
  bool Drained = false;
  /// What a replica answers for the count `StaleTimes` times in a row, after the reconciliation.
  std::optional<uint64_t> StaleCount;
  int StaleTimes = 1;
  /// The same, for the first read of the reconciliation, whose reads find no transaction by hash,
  /// as a node's that keeps no index of old transactions.
  std::optional<uint64_t> StaleAtStart;
};

/// One account, its node and a broadcaster of the stage, as a run of `apply` makes them.
class Resumption {
 public:
  explicit Resumption(const Case& test) : test_(test) {
    node_->Account = from_;
    node_->SetCount(test.Count);
  }

  /// The transaction that signs `record` at `nonce`.
  chain::Transaction Signed(const script::Broadcast& record, uint64_t nonce) const {
    const chain::DynamicFeeTx payload = {.ChainID = kChainID,
                                         .Nonce = nonce,
                                         .GasTipCap = kGwei,
                                         .GasFeeCap = 3 * kGwei,
                                         .Gas = 50'000,
                                         .To = record.To,
                                         .Value = BigInt(record.Value.value_or(U256())),
                                         .Data = record.Input};
    return Must(chain::SignTx(chain::NewTx(payload),
                              chain::LatestSignerForChainID(BigInt(kChainID)), key_));
  }

  /// That which the record holds at `nonce`.
  Hash RecordedHash(uint64_t nonce) const { return Must(Signed(RecordAt(nonce), nonce).Hash()); }

  /// That which another sender of the key has the node mine at `nonce`.
  Hash OtherHash(uint64_t nonce) const { return Must(Signed({.To = kPayee}, nonce).Hash()); }

  /// Runs the stage as a run of `apply` does, on a clock that skips the pauses of its waits.
  BroadcastReport Run() {
    std::vector<RecordedTransaction> recorded;
    for (const uint64_t nonce : test_.Recorded) {
      const chain::Transaction tx = Signed(RecordAt(nonce), nonce);
      recorded.push_back({.Nonce = nonce,
                          .Stage = std::string(kStage),
                          .Hash = Must(tx.Hash()),
                          .Raw = GzipBytes(Must(tx.MarshalBinary()))});
      if (std::ranges::find(test_.Mined, nonce) != test_.Mined.end()) {
        node_->Mine(tx);
      }
    }

    const auto broadcaster = Must(KeyedBroadcaster::New({.Logger = log_.Logger(),
                                                         .ChainID = BigInt(kChainID),
                                                         .Client = client_,
                                                         .Signer = signer_,
                                                         .From = from_,
                                                         .FirstNonce = test_.Count,
                                                         .Account = account_}));
    broadcaster->Record().Open(recorded, [this](const std::vector<RecordedTransaction>&) {
      ++Writes;
      return Status();
    });
    if (test_.StaleAtStart) {
      node_->SetIndexed(false);
      node_->Stale(*test_.StaleAtStart, 1);
    }
    auto run = test::InBackground([&]() -> Result<BroadcastReport> {
      CV_TRY(broadcaster->Reconcile(Context(clock_),
                                    [&](std::string_view stage) { return stage != test_.Stage; }));
      CV_TRY(broadcaster->Settle(Context(clock_)));
      node_->SetIndexed(true);
      if (!test_.TakenOut.empty()) {
        node_->TakeOut(test_.TakenOut);
      }
      if (test_.Drained) {
        node_->Drain();
      }
      if (test_.StaleCount) {
        node_->Stale(*test_.StaleCount, test_.StaleTimes);
      }
      First = broadcaster->BeginStage(test_.Stage);
      for (uint64_t i = 0; i < test_.MinedElsewhere; ++i) {
        node_->Mine(Signed({.To = kPayee}, test_.Count + i));
      }
      for (const script::Broadcast& record : test_.Hooked) {
        broadcaster->Hook(record);
      }
      return broadcaster->Broadcast(Context(clock_), StageChecks(clock_));
    });
    // Time passes for the pauses of the schedule for asking again, the longest among them.
    while (run.wait_for(1ms) != std::future_status::ready) {
      if (clock_.Sleepers(/*within=*/ReadPause(kReadAttempts - 2)) > 0) {
        clock_.Advance(1s);
      }
    }
    return Must(run.get());
  }

  /// The hashes of what the node was handed.
  std::vector<Hash> Sent() const {
    std::vector<Hash> hashes;
    for (const chain::Transaction& tx : node_->Sent()) {
      hashes.push_back(Must(tx.Hash()));
    }
    std::ranges::sort(hashes);
    return hashes;
  }

  const Address& From() const { return from_; }
  const PlayedNode& Node() const { return *node_; }
  const Account& Table() const { return *account_; }

  std::optional<uint64_t> First;  ///< The nonce that the stage began at.
  std::atomic<int> Signings = 0;
  std::atomic<int> Writes = 0;

 private:
  const Case& test_;
  test::LogCapture log_;
  test::ManualClock clock_;
  crypto::PrivateKey key_ = Must(crypto::GenerateKey());
  Address from_ = crypto::PubkeyToAddress(key_.Public());
  std::shared_ptr<PlayedNode> node_ = std::make_shared<PlayedNode>();
  std::shared_ptr<eth::Client> client_ = std::make_shared<eth::Client>(Must(rpc::Client::Dial(
      Context(), [this](const Context&) { return Result<std::shared_ptr<rpc::Codec>>(node_); })));
  SignerFn signer_ = [this, sign = SignerFnFromBind(PrivateKeySignerFn(key_, BigInt(kChainID)))](
                         const Context& context, const Address& from,
                         const chain::Transaction& tx) {
    ++Signings;
    return sign(context, from, tx);
  };
  std::shared_ptr<Account> account_ = std::make_shared<Account>(client_, from_);
};

TEST(KeyedResume, TakesUpWhatTheRecordHoldsAndSignsNothingAgain) {
  script::Broadcast elsewhere = RecordAt(7);
  elsewhere.To = HexToAddress("0xbeef");
  script::Broadcast dearer = RecordAt(7);
  dearer.Value = U256(8);
  script::Broadcast longer = RecordAt(7);
  longer.Input.push_back(0);
  const std::string begun =
      "the stage, which an earlier run began at an earlier nonce, can't go on at others, so "
      "deploy it from a new work directory";

  // Failures name what they hold by these, which only a case's account gives.
  using Naming = std::function<std::string(const Resumption&)>;
  const auto differs = [](const script::Broadcast& record, std::string what) -> Naming {
    return [=](const Resumption& run) {
      return fmt::format(
          "transaction {} differs from transaction {} that an earlier run signed "
          "for the stage at nonce 7: {}. The intent or the bundle changed since; "
          "restore them to finish the stage, so nothing was sent",
          record.ID(), run.RecordedHash(7), what);
    };
  };
  const auto taken = [](uint64_t nonce, std::string advice) -> Naming {
    return [=](const Resumption& run) {
      return fmt::format(
          "nonce {} of {} was taken by transaction {} that is not this one, so nothing was sent: "
          "the account's nonces moved under this run, as another sender of the same key used it "
          "(another work directory's run, say); nothing that this directory sent was lost; {}",
          nonce, run.From(), run.OtherHash(nonce), advice);
    };
  };
  const Naming gap = [](const Resumption& run) {
    return fmt::format(
        "the transactions of the stage take nonces from 10, but the count of {} on "
        "L1 is 7 and the record holds nothing at {}, so nothing was sent",
        run.From(), txmgr::NamedNonces(std::vector<uint64_t>{7, 8}));
  };

  const std::pair<Case, Naming> cases[] = {
      {{"TheRecordedOnesGoToTheNodeAgain", {7, 8}, {}, 7, 0, {RecordAt(7), RecordAt(8)}, {7, 8}},
       {}},
      {{"AMinedOneIsAdopted", {7, 8}, {7}, 8, 0, {RecordAt(7), RecordAt(8)}, {8}}, {}},
      {{"AnotherTarget", {7}, {}, 7, 0, {elsewhere}},
       differs(elsewhere,
               fmt::format("it goes to {}, the recorded one to {}", elsewhere.To, kPayee))},
      {{"AnotherValue", {7}, {}, 7, 0, {dearer}},
       differs(dearer, "it carries 8 wei, the recorded one 7")},
      {{"AnotherInput", {7}, {}, 7, 0, {longer}},
       differs(longer, "its input of 3 bytes differs from the recorded one's of 2")},
      {{"ANonceTakenBeforeTheStageBegan", {}, {}, 7, 1, {RecordAt(7)}},
       taken(7, "run apply again")},
      {{"ANonceTakenAfterTheStageBegan", {7}, {7}, 8, 1, {RecordAt(7), RecordAt(8)}},
       taken(8, begun)},
      {{"AGap", {9}, {}, 7, 0, {RecordAt(9), RecordAt(10)}}, gap},
  };
  for (const auto& [test, failure] : cases) {
    SCOPED_TRACE(test.Name);
    Resumption run(test);
    const auto [results, error] = run.Run();
    EXPECT_EQ(run.First, test.Recorded.empty() ? test.Count : test.Recorded.front());

    std::vector<Hash> sent;
    for (const uint64_t nonce : test.Sent) {
      sent.push_back(run.RecordedHash(nonce));
    }
    std::ranges::sort(sent);
    EXPECT_EQ(run.Sent(), sent) << "only the recorded bytes go to the node";
    EXPECT_EQ(run.Signings, 0);
    EXPECT_EQ(run.Writes, 0) << "the record holds all that was sent";
    if (failure) {
      EXPECT_THAT(error, FailsWith(failure(run)));
      EXPECT_TRUE(results.empty());
      continue;
    }
    EXPECT_OK(error);
    ASSERT_EQ(results.size(), test.Hooked.size());
    for (size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].TxHash, run.RecordedHash(test.Hooked[i].Value->Uint64())) << i;
    }
  }
}

// A reorganisation that takes a finished stage's transactions out while the next stage runs frees
// their nonces, which the record holds: a transaction of the next stage would wait behind them
// unless they are published again first.
TEST(KeyedResume, SendsNothingBehindTheNoncesOfAFinishedStageThatTheNodeLost) {
  const Case test = {.Name = "TheLastStageWasTakenOut",
                     .Recorded = {7, 8},
                     .Mined = {7, 8},
                     .Count = 9,
                     .Hooked = {RecordAt(9)},
                     .Stage = "deploy-implementations",
                     .TakenOut = {7, 8}};
  Resumption run(test);
  const BroadcastReport report = run.Run();
  EXPECT_EQ(run.First, 9);
  EXPECT_EQ(run.Node().SentBehindAGap(), 0);
  EXPECT_OK(report.Err) << "the record's transactions go to the node again first";
  EXPECT_EQ(run.Node().Sent().size(), 3);
  EXPECT_EQ(run.Signings, 1);
}

// Where the node refuses for want of funds what the record's finished stages lack on L1, the
// failure gives the figures, as it does for a stage's own transactions: what the account holds,
// what it needs and what to fund it with.
TEST(KeyedResume, NamesTheFiguresWhereTheNodeRefusesWhatIsSentAgainForWantOfFunds) {
  const Case test = {.Name = "TheLastStageWasTakenOutOfADrainedAccount",
                     .Recorded = {7, 8},
                     .Mined = {7, 8},
                     .Count = 9,
                     .Hooked = {RecordAt(9)},
                     .Stage = "deploy-implementations",
                     .TakenOut = {7, 8},
                     .Drained = true};
  Resumption run(test);
  const BroadcastReport report = run.Run();
  EXPECT_THAT(report.Err,
              FailsWith(testing::ContainsRegex(fmt::format(
                  "failed to bring nonce 7 of stage {}.*the node refused it for want of funds: "
                  ".*: {} holds 0 ETH, but its transaction 1 of 1 \\(stage {}, nonce 7\\) "
                  "needs [0-9.]+ ETH .*fund it with [0-9.]+ ETH more",
                  kStage, run.From().Hex(), kStage))));
  EXPECT_EQ(run.Signings, 0) << "nothing of the stage is signed";
}

// A count from a replica that lags, below the finished stage that the record holds mined, is asked
// again, however often in a row the balancer gives it: it would have that stage published again as
// if a reorganisation had taken it out.
TEST(KeyedResume, AsksAgainACountBelowWhatTheRecordHoldsMined) {
  for (const int times : {1, 2, kReadAttempts - 1}) {
    const Case test = {.Name = fmt::format("TheCountIsStale{}Times", times),
                       .Recorded = {7, 8},
                       .Mined = {7, 8},
                       .Count = 9,
                       .Hooked = {RecordAt(9)},
                       .Stage = "deploy-implementations",
                       .StaleCount = 7,
                       .StaleTimes = times};
    Resumption run(test);
    const BroadcastReport report = run.Run();
    EXPECT_OK(report.Err) << test.Name;
    EXPECT_EQ(run.First, 9) << test.Name;
    EXPECT_EQ(run.Node().Sent().size(), 1) << test.Name << ": only the stage's own transaction";
    EXPECT_EQ(run.Signings, 1) << test.Name;
  }
}

// The same at start, on a node that keeps no index of old transactions: the stale count, below the
// nonces of a stage that the record holds as finished, would have them published again, with
// nothing to tell that they were mined.
TEST(KeyedResume, AsksAgainAStartingCountBelowAFinishedStage) {
  const Case test = {.Name = "TheFirstCountIsStale",
                     .Recorded = {7, 8},
                     .Mined = {7, 8},
                     .Count = 9,
                     .Hooked = {RecordAt(9)},
                     .Stage = "deploy-implementations",
                     .StaleAtStart = 7};
  Resumption run(test);
  const BroadcastReport report = run.Run();
  EXPECT_OK(report.Err);
  EXPECT_EQ(run.First, 9);
  EXPECT_EQ(run.Node().Sent().size(), 1) << "only the stage's own transaction";
}

// The account's table says what the run did with each nonce of the stage: what the stage's records
// took up of its earlier run, mined before or published again, is taken up there, and what it
// signed anew has an entry of its own, which the manager's report of it changes.
TEST(KeyedResume, TellsInTheTableWhatTheStageTookUpAndWhatItSigned) {
  const Case test = {.Name = "AMinedOneIsAdopted",
                     .Recorded = {7, 8},
                     .Mined = {7},
                     .Count = 8,
                     .Hooked = {RecordAt(7), RecordAt(8), RecordAt(9)}};
  Resumption run(test);
  ASSERT_OK(run.Run().Err);
  EXPECT_EQ(run.Signings, 1);
  for (const uint64_t nonce : {7, 8, 9}) {
    SCOPED_TRACE(nonce);
    const std::optional<NonceStanding> entry = run.Table().StandingAt(nonce);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->TakenUp, nonce != 9) << "only what an earlier run made is taken up";
    EXPECT_EQ(entry->New, nonce == 9);
    EXPECT_EQ(entry->Stage, kStage);
    EXPECT_EQ(static_cast<int>(entry->Standing), static_cast<int>(NonceStanding::kMined));
    ASSERT_TRUE(run.Table().MinedAt(nonce));
    const chain::Transaction version = *run.Table().VersionAt(nonce);
    EXPECT_EQ(Bytes(version.Data().begin(), version.Data().end()), RecordAt(nonce).Input);
    if (nonce != 9) {
      EXPECT_EQ(Must(version.Hash()), run.RecordedHash(nonce));
    }
  }
}

}  // namespace
}  // namespace cv::deployer
