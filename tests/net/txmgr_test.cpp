#include "net/retry.h"
#include "net/rpc/service.h"
#include "net/txmgr_config.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/peer.h"
#include "support/skipping_clock.h"

namespace cv::txmgr {
namespace {

using namespace std::chrono_literals;
using test::kGwei;
using test::SkippingClock;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

constexpr uint64_t kFirstNonce = 7;

const TxCandidate kTransfer{.To = Address(), .GasLimit = 60'000};

/// A node whose answers the test sets. The hooks run one at a time.
class ScriptedChain final : public eth::Backend {
 public:
  std::function<Status(const chain::Transaction&)> OnSend = [](auto&) { return Status(); };
  std::function<Status()> OnReceiptQuery = [] { return Status(); };
  /// Whether the node holds a transaction; by default, whether it was sent.
  std::function<Result<bool>(const Hash&)> OnLookUp = [this](const Hash& hash) {
    return std::ranges::any_of(Sent,
                               [&](const chain::Transaction& tx) { return HashOf(tx) == hash; });
  };
  uint64_t Count = kFirstNonce;  ///< The account's nonce at the latest block.
  std::vector<uint64_t> Stale;   ///< Counts that a replica gives first, in turn.
  Hash Canonical;                ///< The hash of the node's block at every number.
  Result<uint64_t> Estimate = 50'000;
  chain::Header Tip{.Number = 100, .BaseFee = 10 * kGwei, .ExcessBlobGas = 0};

  std::vector<chain::Transaction> Sent;
  std::map<Hash, chain::Receipt> Receipts;
  int NonceReads = 0;
  std::recursive_mutex Mutex;

  void Mine(const chain::Transaction& tx, std::optional<BigInt> block = 100) {
    const std::scoped_lock lock(Mutex);
    Receipts[HashOf(tx)] = {.TxHash = HashOf(tx), .BlockNumber = std::move(block)};
  }

  Status SendTransaction(const Context& context, const chain::Transaction& tx) override {
    const std::scoped_lock lock(Mutex);
    CV_TRY(context.Err());
    Sent.push_back(tx);
    return OnSend(tx);
  }

  Result<chain::Receipt> TransactionReceipt(const Context& context, const Hash& hash) override {
    const std::scoped_lock lock(Mutex);
    CV_TRY(context.Err());
    CV_TRY(OnReceiptQuery());
    return Receipts.contains(hash) ? Result<chain::Receipt>(Receipts[hash]) : eth::NotFound;
  }

  Result<uint64_t> NonceAt(const Context&, const Address&, const eth::BlockArg&) override {
    const std::scoped_lock lock(Mutex);
    ++NonceReads;
    if (!Stale.empty()) {
      const uint64_t stale = Stale.front();
      Stale.erase(Stale.begin());
      return stale;
    }
    return Count;
  }

  Result<bool> KnowsTransaction(const Context&, const Hash& hash) override {
    const std::scoped_lock lock(Mutex);
    return OnLookUp(hash);
  }

  Result<chain::Header> HeaderByNumber(const Context&, const eth::BlockArg&) override {
    return Tip;
  }
  /// That of every receipt, unless a reorganisation took their block out.
  Result<Hash> BlockHashAt(const Context&, uint64_t) override {
    const std::scoped_lock lock(Mutex);
    return Canonical;
  }
  Result<uint64_t> EstimateGas(const Context&, const eth::CallMsg&) override { return Estimate; }
  Result<BigInt> SuggestGasTipCap(const Context&) override { return BigInt(kGwei / 2); }
  Result<uint64_t> BlockNumber(const Context&) override { return Tip.Number.Uint64(); }
  Result<uint64_t> PendingNonceAt(const Context&, const Address&) override { return kFirstNonce; }
  Result<Bytes> CallContract(const Context&, const eth::CallMsg&, const eth::BlockArg&) override {
    return ErrEOF;
  }
  void Close() override {}
};

struct Publications : TxMetricer {
  void TxPublished(std::string_view outcome) override { Words.emplace_back(outcome); }

  std::vector<std::string> Words;
};

class TxManagerTest : public testing::Test {
 protected:
  auto Make(std::shared_ptr<TxMetricer> metrics = std::make_shared<NoopTxMetrics>()) {
    return SimpleTxManager::FromConfig("test", log_.Logger(), std::move(metrics), config_);
  }

  Result<chain::Receipt> Send(const TxCandidate& candidate = kTransfer) {
    return Must(Make(metrics_))->Send(context_, candidate);
  }

  /// Gives the answers in turn, and the last one from then on. Empty accepts.
  void Answer(std::vector<std::string> answers) {
    chain_->OnSend = [this, answers](const chain::Transaction&) {
      const std::string& text = answers[std::min(sent_.size(), answers.size()) - 1];
      return text.empty() ? Status() : Error(text);
    };
  }

  /// Mines a publication, counted from zero, for all queries from that time on.
  void MineAt(Duration time, size_t publication) {
    chain_->OnReceiptQuery = [=, this] {
      if (clock_.Elapsed() >= time) {
        chain_->Mine(sent_.at(publication));
      }
      return Status();
    };
  }

  auto IsReceiptOf(size_t publication) {
    return Gives(testing::Truly([=, this](const chain::Receipt& receipt) {
      return receipt.TxHash == HashOf(sent_.at(publication));
    }));
  }

  SkippingClock clock_;
  Context context_{clock_};
  test::LogCapture log_;
  std::shared_ptr<Publications> metrics_ = std::make_shared<Publications>();
  std::shared_ptr<ScriptedChain> chain_ = std::make_shared<ScriptedChain>();
  std::vector<chain::Transaction>& sent_ = chain_->Sent;
  Config config_ = test::ManagerConfig(chain_, 900, Must(crypto::GenerateKey()));
};

TEST_F(TxManagerTest, RefusesBadSettings) {
  const std::pair<void (*)(Config&), std::string> cases[] = {
      {[](Config& c) { c = {}; }, "must provide the Backend"},
      {[](Config& c) { c.NumConfirmations = 0; }, "NumConfirmations must not be 0"},
      {[](Config& c) { c.Fees.MinBaseFee = 1; },
       "minBaseFee smaller than minTipCap, have 1 < 1000000000"},
      {[](Config& c) { c.Fees.ResubmissionTimeout = 0s; }, "must provide ResubmissionTimeout"},
      {[](Config& c) { c.ReceiptQueryInterval = -1s; },
       "ReceiptQueryInterval must not be negative"},
      {[](Config& c) { c.ChainID.reset(); }, "must provide the ChainID"},
  };
  const Config good = config_;
  for (const auto& [spoil, message] : cases) {
    spoil(config_ = good);
    EXPECT_THAT(Make(), FailsWith("invalid config: " + message));
  }
}

TEST_F(TxManagerTest, RaisesTheFeesUntilSomeVersionIsMined) {
  MineAt(100s, 0);
  EXPECT_THAT(Send(), IsReceiptOf(0)) << "though replaced twice, and reverted";
  EXPECT_EQ(clock_.Elapsed(), 100s);

  ASSERT_EQ(sent_.size(), 3);
  EXPECT_EQ(sent_[0].GasTipCap(), kGwei);
  EXPECT_EQ(sent_[0].GasFeeCap(), 21 * kGwei);
  EXPECT_EQ(sent_[1].GasFeeCap(), 231 * kGwei / 10);
  EXPECT_EQ(sent_[2].GasTipCap(), 121 * kGwei / 100);
  EXPECT_EQ(sent_[2].Nonce(), kFirstNonce);
  EXPECT_EQ(sent_[2].Gas(), 60'000) << "a lower estimate doesn't count";
}

TEST_F(TxManagerTest, DoublesEveryFeeOfABlobTransaction) {
  chain_->Estimate = 70'000;
  MineAt(50s, 1);
  TxCandidate candidate = kTransfer;
  candidate.Blobs.resize(1);
  EXPECT_THAT(Send(candidate), IsReceiptOf(1));
  EXPECT_EQ(sent_[1].GasFeeCap(), 42 * kGwei);
  EXPECT_EQ(sent_[1].BlobGasFeeCap(), 2 * kGwei);
  EXPECT_EQ(sent_[1].Gas(), 70'000);
  EXPECT_EQ(sent_[1].BlobTxSidecar(), sent_[0].BlobTxSidecar());
}

TEST_F(TxManagerTest, GivesUpByTheNodesAnswers) {
  const std::string aborted = "aborted tx send due to critical error: ";
  const std::string unreachable = "Couldn't connect to server";
  const struct {
    std::vector<std::string> Answers;
    std::string Failure;
    Duration Time;
    std::string QueryFailure;  ///< How each receipt query fails, if it does.
  } cases[] = {
      {{"nonce too low"},
       aborted + "nonce too low: nonce 7 of " + config_.From.Hex() +
           " was taken by a transaction that is not this one",
       0s},
      {{"", "nonce too low"},
       aborted + "nonce too low: nonce 7 of " + config_.From.Hex() +
           " was taken by a transaction that is not this one",
       144s},
      {{"", "address already reserved"}, aborted + "address already reserved", 48s},
      {{"insufficient funds for gas * price + value"},
       aborted + "failed to get tx into the mempool: insufficient funds for gas * price + value",
       96s},
      // No fees change a refusal of the gas limit: the first ends the send.
      {{"intrinsic gas too high -- tx.gas_limit > env.block.gas_limit"},
       aborted + "the node takes no transaction with a gas limit of 60000, whatever its fees: " +
           "intrinsic gas too high -- tx.gas_limit > env.block.gas_limit",
       0s},
      {{"exceeds block gas limit"},
       aborted + "the node takes no transaction with a gas limit of 60000, whatever its fees: " +
           "exceeds block gas limit",
       0s},
      {{"lost reply", "already known"}, "context deadline exceeded", 5min},
      {{"lost reply", "transaction already imported"}, "context deadline exceeded", 5min},
      {{""}, "context deadline exceeded", 5min},
      {{"", unreachable},
       "context deadline exceeded; last error: " + unreachable,
       5min,
       unreachable},
      {{""}, "context deadline exceeded; last error: " + unreachable, 5min, unreachable},
  };
  for (const auto& [answers, failure, time, query_failure] : cases) {
    const Duration start = clock_.Elapsed();
    sent_.clear();
    Answer(answers);
    chain_->OnReceiptQuery = [&] {
      return query_failure.empty() ? Status() : Error(query_failure);
    };
    EXPECT_THAT(Send(), FailsWith(failure));
    EXPECT_EQ(clock_.Elapsed() - start, time) << failure;
  }
}

// A node that asks for a longer wait than the tool ever makes won't take the transaction in time:
// the send ends at that answer. Where it holds an earlier version, that may still be mined.
TEST_F(TxManagerTest, GivesUpAtOnceWhereTheNodeAsksForTooLongAWait) {
  const std::string asked =
      "the node asked to wait until Mon, 01 Jan 2300 00:00:00 GMT, longer "
      "than the 5m0s that the tool waits for it: 429 Too Many Requests";
  const Error far = ErrorFrom(retry::PauseRefused{asked});
  chain_->OnSend = [&](const chain::Transaction&) { return Status(far); };
  EXPECT_THAT(Send(), FailsWith("aborted tx send due to critical error: failed to get tx into the "
                                "mempool: " +
                                asked));
  EXPECT_EQ(clock_.Elapsed(), 0s);
  EXPECT_EQ(sent_.size(), 1);

  sent_.clear();
  chain_->OnSend = [&](const chain::Transaction&) {
    return sent_.size() == 1 ? Status() : Status(far);
  };
  MineAt(clock_.Elapsed() + 100s, 0);
  EXPECT_THAT(Send(), IsReceiptOf(0));
  EXPECT_GT(sent_.size(), 1) << "a bump was refused";
}

TEST_F(TxManagerTest, NamesANonceThatAnotherTransactionTookFromThePoolAtOnce) {
  // At 10 s, another sender's transaction replaces the first version in the node's pool, and is
  // mined; from then on the node calls the nonce used.
  const std::string taken = "aborted tx send due to critical error: nonce too low: nonce 7 of " +
                            config_.From.Hex() + " was taken by a transaction that is not this one";
  const struct {
    std::string Name;
    std::function<Result<bool>(ScriptedChain&, const Hash&)> Knows;
    bool CountMoves = true;
    bool MinedLate = false;  ///< The first version's receipt shows once the node was asked of it.
    Duration Time;
  } cases[] = {
      {"taken", [](auto&, auto&) { return false; }, true, false, 48s},
      // None of these may be taken for a verdict; the count of refusals decides, as before.
      {"still known", [](auto&, auto&) { return true; }, true, false, 144s},
      {"count lags", [](auto&, auto&) { return false; }, false, false, 144s},
      {"look-up fails", [](auto&, auto&) { return Result<bool>(Error("503 Service Unavailable")); },
       true, false, 144s},
  };
  for (const auto& [name, knows, count_moves, mined_late, time] : cases) {
    const Duration start = clock_.Elapsed();
    sent_.clear();
    chain_->Count = kFirstNonce;
    Answer({"", "nonce too low"});
    chain_->OnReceiptQuery = [&, count_moves = count_moves] {
      if (clock_.Elapsed() - start >= 10s && count_moves) {
        chain_->Count = kFirstNonce + 1;
      }
      return Status();
    };
    chain_->OnLookUp = [&, knows = knows](const Hash& hash) {
      return clock_.Elapsed() - start >= 10s ? knows(*chain_, hash) : true;
    };
    EXPECT_THAT(Send(), FailsWith(taken)) << name;
    EXPECT_EQ(clock_.Elapsed() - start, time) << name;
  }

  // A version mined in a block that the node showed late is found when its receipt is read again.
  sent_.clear();
  chain_->Count = kFirstNonce;
  bool asked = false;
  chain_->OnReceiptQuery = [&] {
    chain_->Count = clock_.Elapsed() > 0s ? kFirstNonce + 1 : kFirstNonce;
    if (asked) {
      chain_->Mine(sent_.at(0));
    }
    return Status();
  };
  chain_->OnLookUp = [&](const Hash&) {
    asked = true;
    return false;
  };
  const Duration start = clock_.Elapsed();
  EXPECT_THAT(Send(), IsReceiptOf(0));
  EXPECT_EQ(clock_.Elapsed() - start, 48s + 1s) << "at the query after the resubmission";
}

TEST_F(TxManagerTest, KeepsRaisingTheFeesWhenTheMarketFallsBack) {
  config_.GasPriceEstimatorFn = [this](const Context&, ETHBackend&) -> Result<GasPrices> {
    return GasPrices{.TipCap = sent_.empty() ? 100 * kGwei : kGwei, .BaseFee = kGwei};
  };
  MineAt(150s, 3);
  EXPECT_THAT(Send(), IsReceiptOf(3));
  ASSERT_EQ(sent_.size(), 4);
  EXPECT_EQ(sent_[0].GasTipCap(), 100 * kGwei);
  EXPECT_EQ(sent_[3].GasTipCap(), 1331 * kGwei / 10);
  EXPECT_THAT(metrics_->Words, testing::Not(testing::Contains("bump_failed")));
}

TEST_F(TxManagerTest, EndsWithTheReasonItsContextWasGiven) {
  const Error interrupt = Error("received SIGINT (Ctrl-C)").Wrap("interrupted");
  chain_->OnReceiptQuery = [&] {
    if (clock_.Elapsed() >= 10s) {
      context_.Cancel(interrupt);
    }
    return Status();
  };
  EXPECT_THAT(Send(), FailsWith(interrupt.String()));
  EXPECT_THAT(Send(), FailsWith("failed to create the tx: " + std::string(interrupt.String())));
}

TEST_F(TxManagerTest, ReplacesAnUnderpricedVersionAtOnce) {
  Answer({"transaction underpriced", "replacement transaction underpriced",
          "max fee per gas less than block base fee: address 0x01, maxFeePerGas: 23, baseFee: 30",
          ""});
  MineAt(1s, 3);
  EXPECT_THAT(Send(), IsReceiptOf(3));
  EXPECT_EQ(clock_.Elapsed(), 1s);
  EXPECT_THAT(metrics_->Words, ElementsAre("tx_underpriced", "tx_replacement_underpriced",
                                           "fee_cap_below_base_fee", ""));
}

TEST_F(TxManagerTest, NeverPaysAboveTheLimit) {
  Answer({"transaction underpriced"});
  EXPECT_THAT(Send(), FailsWith(ErrMempoolDeadlineExpired));
  EXPECT_GT(sent_.back().GasFeeCap(), 95 * kGwei);
  EXPECT_LE(sent_.back().GasFeeCap(), 105 * kGwei);
  EXPECT_THAT(metrics_->Words, testing::Contains("bump_failed"));
}

TEST_F(TxManagerTest, ABumpThatRaisedNothingWaitsForTheNextTick) {
  config_.Signer = [&, sign = config_.Signer](auto&... args) {
    return sent_.empty() ? sign(args...) : Error("locked");
  };
  Answer({"transaction underpriced"});
  EXPECT_THAT(Send(), FailsWith(ErrMempoolDeadlineExpired));
  EXPECT_EQ(sent_.size(), 4) << "twice at first, and once at each tick";
}

TEST_F(TxManagerTest, FindsATransactionWhoseReplyWasLost) {
  for (const char* answer : {"EOF", "nonce too low", "transaction already imported"}) {
    sent_.clear();
    chain_->Receipts.clear();
    Answer({answer});
    MineAt(0s, 0);
    EXPECT_THAT(Send(), IsReceiptOf(0)) << answer;
    EXPECT_EQ(sent_.size(), 1);
  }
}

TEST_F(TxManagerTest, AUsedNonceIsNoFailureWhileReceiptsCannotBeHad) {
  Answer({"EOF", "nonce too low"});
  chain_->OnReceiptQuery = [&] {
    chain_->Mine(sent_[0]);
    return clock_.Elapsed() < 200s ? Error("503 Service Unavailable") : Status();
  };
  EXPECT_THAT(Send(), IsReceiptOf(0));
}

TEST_F(TxManagerTest, LooksOnceMoreAtTheDeadlineAndWhenCancelled) {
  MineAt(5min, 3);
  EXPECT_THAT(Send(), IsReceiptOf(3));

  sent_.clear();
  chain_->OnReceiptQuery = [] { return Status(); };
  chain_->OnSend = [&](const chain::Transaction& tx) {
    chain_->Mine(tx);
    context_.Cancel();
    return context_.Err();
  };
  EXPECT_THAT(Send(), IsReceiptOf(0));
}

TEST_F(TxManagerTest, KeepsAReceiptThatCameBeforeTheNodeWentAway) {
  chain_->Tip.Number = 99;
  chain_->OnReceiptQuery = [&] {
    chain_->Mine(sent_[0]);
    return clock_.Elapsed() > 1s ? Error("connection refused") : Status();
  };
  EXPECT_THAT(Send(), IsReceiptOf(0));
}

TEST_F(TxManagerTest, TakesNoOtherTransactionsReceipt) {
  chain_->OnSend = [&](const chain::Transaction& tx) {
    chain_->Receipts[HashOf(tx)] = {.BlockNumber = 100};
    return Status();
  };
  EXPECT_THAT(Send(), FailsWith(ErrDeadlineExceeded));
}

TEST_F(TxManagerTest, WaitsForABlockAndItsConfirmationsThroughAReorganisation) {
  config_.NumConfirmations = 3;
  chain_->OnReceiptQuery = [&] {
    const Duration now = clock_.Elapsed();
    chain_->Receipts.clear();
    chain_->Tip.ExcessBlobGas = now < 60s ? UINT64_MAX : 0;
    chain_->Tip.Number = now < 110s ? 101 : 102;
    if (now < 10s) {
      chain_->Mine(sent_[0], /*block=*/std::nullopt);
    } else if (now < 60s || now > 100s) {
      chain_->Mine(sent_.back());
    }
    return Status();
  };

  EXPECT_THAT(Send(), IsReceiptOf(1));
  EXPECT_EQ(sent_.size(), 2) << "nothing is published while a version is mined";
  EXPECT_EQ(clock_.Elapsed(), 110s);
  EXPECT_THAT(log_.Text(), HasSubstr("confsRemaining=1"));
}

TEST_F(TxManagerTest, RetriesAndReportsAFailedPreparation) {
  const std::string failed =
      "failed to create the tx: operation failed permanently after 30 attempts: ";
  chain_->Estimate = ErrorFrom(rpc::JSONError{3, "execution reverted", test::JSON(R"("0x1234")")});
  EXPECT_THAT(Send({}),
              FailsWith(failed + "failed to estimate gas: execution reverted, reason: 0x1234"));
  EXPECT_EQ(clock_.Elapsed(), 58s);

  EXPECT_THAT(Send({.Blobs = std::vector<kzg::Blob>(1)}),
              FailsWith(failed + "blob txs cannot deploy contracts"));
  chain_->Tip.ExcessBlobGas = (uint64_t{1} << 32) + 1;
  EXPECT_THAT(Send(), FailsWith(HasSubstr("failed to get gas price estimates")));
  chain_->Tip.BaseFee.reset();
  EXPECT_THAT(Send(), FailsWith(HasSubstr("pre-london")));
  EXPECT_TRUE(sent_.empty());
}

/// An account that reads the count from the node, and notes each report that it hears, in order.
class HeardReports final : public Account {
 public:
  explicit HeardReports(std::shared_ptr<Account> node) : node_(std::move(node)) {}

  Result<uint64_t> Count(const Context& context) override { return node_->Count(context); }
  Status Signed(const chain::Transaction& tx) override {
    Note(fmt::format("signed {}", HashOf(tx)));
    return node_->Signed(tx);
  }
  void Published(const chain::Transaction& tx) override {
    Note(fmt::format("published {}", HashOf(tx)));
    node_->Published(tx);
  }
  void Mined(uint64_t nonce, const chain::Receipt& receipt) override {
    Note(fmt::format("mined {} {}", nonce, receipt.TxHash));
    node_->Mined(nonce, receipt);
  }
  void Lost(uint64_t nonce) override {
    Note(fmt::format("lost {}", nonce));
    node_->Lost(nonce);
  }
  std::vector<uint64_t> Unheld(uint64_t nonce, uint64_t count) const override {
    return node_->Unheld(nonce, count);
  }
  Result<NonceHolder> HolderOf(const Context& context, uint64_t nonce,
                               std::span<const Hash> versions) override {
    return Holder ? Result<NonceHolder>(*Holder) : node_->HolderOf(context, nonce, versions);
  }
  Result<std::optional<chain::Receipt>> ReceiptOfHolder(const Context& /*context*/,
                                                        const NonceHolder& /*holder*/) override {
    return InBlock;
  }

  /// What the account tells of who holds a nonce, where not the node's account.
  std::optional<NonceHolder> Holder;
  /// The receipt of a holder of ours that the account reads in its block, if any.
  std::optional<chain::Receipt> InBlock;

  std::vector<std::string> Heard() {
    const MutexLock lock(mutex_);
    return std::exchange(heard_, {});
  }

 private:
  void Note(std::string report) {
    const MutexLock lock(mutex_);
    heard_.push_back(std::move(report));
  }

  const std::shared_ptr<Account> node_;
  Mutex mutex_;
  std::vector<std::string> heard_ ABSL_GUARDED_BY(mutex_);
};

// The account tells who holds a nonce that the node calls used: only another holder that it names
// ends the send as a taken nonce, and early; an account that can't tell, or finds its own version,
// ends it after the node's refusals without blaming another sender. Where the account reads the
// receipt of its own version in the block that holds it, as the node gives none by its hash, the
// send ends mined with that receipt.
TEST_F(TxManagerTest, EndsAUsedNonceAsTheAccountTellsWhoHoldsIt) {
  const auto reports =
      std::make_shared<HeardReports>(NodeAccount(chain_, config_.From, config_.NetworkTimeout));
  config_.Account = reports;
  const Hash other = BigToHash(BigInt(0xabc));
  const chain::Receipt in_block = {
      .TxHash = other, .BlockHash = BigToHash(BigInt(0xb10c)), .BlockNumber = BigInt(9)};
  const struct {
    NonceHolder Holder;
    std::string Failure;  ///< Empty where the send ends with `InBlock`.
    Duration Time;
    std::optional<chain::Receipt> InBlock;
  } cases[] = {
      {{.Holder = NonceHolder::kAnother, .Tx = other},
       "nonce too low: nonce 7 of " + config_.From.Hex() +
           " was taken by a transaction that is not this one (transaction " + other.Hex() + ")",
       48s},
      {{.Holder = NonceHolder::kUntold},
       "nonce 7 of " + config_.From.Hex() +
           " is used on L1, but the node gives no receipt of this transaction's versions, nor "
           "tells which transaction used it",
       144s},
      {{.Holder = NonceHolder::kOurs, .Tx = other},
       "the node holds transaction " + other.Hex() + " at nonce 7",
       144s},
      {{.Holder = NonceHolder::kOurs, .Tx = other}, "", 144s, in_block},
  };
  for (const auto& [holder, failure, time, held] : cases) {
    SCOPED_TRACE(failure);
    const Duration start = clock_.Elapsed();
    sent_.clear();
    chain_->Count = kFirstNonce;
    reports->Holder = holder;
    reports->InBlock = held;
    Answer({"", "nonce too low"});
    chain_->OnReceiptQuery = [&] {
      if (clock_.Elapsed() - start >= 10s) {
        chain_->Count = kFirstNonce + 1;
      }
      return Status();
    };
    chain_->OnLookUp = [&](const Hash&) { return clock_.Elapsed() - start < 10s; };
    const Result<chain::Receipt> receipt = Send();
    EXPECT_EQ(clock_.Elapsed() - start, time);
    if (held) {
      ASSERT_OK(receipt);
      EXPECT_EQ(receipt->TxHash, other);
      EXPECT_EQ(receipt->BlockHash, held->BlockHash);
      continue;
    }
    EXPECT_THAT(receipt, FailsWith(HasSubstr(failure)));
    if (holder.Holder != NonceHolder::kAnother) {
      EXPECT_THAT(receipt, FailsWith(Not(HasSubstr("taken"))));
    }
  }
}

TEST_F(TxManagerTest, TheAccountHearsWhatBecomesOfEachTransaction) {
  const auto reports =
      std::make_shared<HeardReports>(NodeAccount(chain_, config_.From, config_.NetworkTimeout));
  config_.Account = reports;
  const struct {
    std::string Name;
    std::vector<std::string> Answers;
    std::optional<size_t> Mined;  ///< The publication that is mined at 100 s, if any.
    /// Each report, with the publication of the version that it names, counted from zero.
    std::vector<std::pair<std::string_view, size_t>> Heard;
  } cases[] = {
      {"each version once, and the nonce held once",
       {""},
       0,
       {{"signed", 0}, {"published", 0}, {"signed", 1}, {"signed", 2}, {"mined", 0}}},
      {"refused", {"insufficient funds for gas * price + value"}, {}, {{"signed", 0}, {"lost", 0}}},
      {"taken, though the reply was lost",
       {"lost reply", "already known"},
       {},
       {{"signed", 0}, {"published", 0}, {"lost", 0}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    sent_.clear();
    chain_->Receipts.clear();
    Answer(test.Answers);
    chain_->OnReceiptQuery = [] { return Status(); };
    if (test.Mined) {
      MineAt(clock_.Elapsed() + 100s, *test.Mined);
    }
    EXPECT_EQ(Send().has_value(), test.Mined.has_value());

    std::vector<std::string> expected;
    for (const auto& [word, publication] : test.Heard) {
      const Hash hash = HashOf(sent_.at(publication));
      expected.push_back(word == "lost"    ? fmt::format("lost {}", kFirstNonce)
                         : word == "mined" ? fmt::format("mined {} {}", kFirstNonce, hash)
                                           : fmt::format("{} {}", word, hash));
    }
    EXPECT_EQ(reports->Heard(), expected);
  }

  // A transaction signed before, whose send ends before it is published again, is lost without
  // being signed anew.
  const chain::Transaction earlier = sent_.at(0);
  const auto manager = Must(Make());
  manager->Close();
  EXPECT_THAT(manager->ResumeAsync(context_, {earlier}).Response.get().Receipt,
              FailsWith(ErrClosed));
  EXPECT_THAT(reports->Heard(), ElementsAre(fmt::format("lost {}", kFirstNonce)));
}

TEST_F(TxManagerTest, SaysWhichNoncesAWaitingTransactionLacks) {
  // The first is mined, and then taken out of the chain: the count stays at its nonce.
  const auto manager = Must(Make());
  chain_->OnSend = [this](const chain::Transaction& tx) {
    if (tx.Nonce() == kFirstNonce) {
      chain_->Mine(tx);
    }
    return Status();
  };
  EXPECT_OK(manager->Send(context_, kTransfer));
  chain_->Receipts.clear();

  const Result<chain::Receipt> waiting = manager->Send(context_, kTransfer);
  ASSERT_EQ(sent_.size(), 2) << "nothing is published again";
  EXPECT_THAT(waiting,
              FailsWith("transaction " + HashOf(sent_.at(1)).Hex() + " at nonce 8 waits behind " +
                        "nonce 7 of " + config_.From.Hex() +
                        ", which the node holds no transaction at (its latest nonce is 7, its "
                        "pending one 7): a reorganisation may have taken them out, and nothing "
                        "behind them can be mined until they are published again"));
  // The count that stays at the mined nonce is asked for again on the whole schedule first.
  EXPECT_EQ(clock_.Elapsed(), 1s + 48s + 15500ms)
      << "the first receipt, one resubmission period, the pauses";
}

TEST_F(TxManagerTest, NamesTheNonceOfASendThatEndedUnmined) {
  // Both are published and neither is mined; the send of the first ends, and the node drops it.
  // The second then waits behind a nonce that no send holds, and says so at its next publication.
  test::ManualClock clock;
  const Context context(clock);
  const auto manager = Must(Make());
  const Context first_context = context.Child();
  auto first = manager->SendAsync(first_context, kTransfer);
  const Context second_context = context.Child();
  auto second = manager->SendAsync(second_context, kTransfer);
  clock.AwaitSleepers(2, 1s);
  first_context.Cancel();
  EXPECT_THAT(first.Response.get().Receipt, FailsWith(ErrCanceled));

  clock.Advance(48s);
  // Were the nonce still held, the send would wait on; it is ended so that the test fails.
  if (second.Response.wait_for(10s) != std::future_status::ready) {
    second_context.Cancel();
  }
  EXPECT_THAT(second.Response.get().Receipt,
              FailsWith(HasSubstr(fmt::format("at nonce 8 waits behind nonce 7 of {}, which the "
                                              "node holds no transaction at",
                                              config_.From))));
}

TEST_F(TxManagerTest, AsksAgainACountThatHasntPassedWhatItSawMined) {
  // The first is mined; the node answers the second without keeping it, and a replica behind a
  // balancer then gives the count from before the first, as often in a row as the case says. Two
  // stale answers that agree are no verdict: the count is asked again after the reader's pauses,
  // and the second published again.
  struct Case {
    int StaleAnswers;
    Duration Elapsed;  ///< The first receipt, one period, the second, and the pauses.
  };
  // The first pause passes within a wait for a receipt.
  const Case cases[] = {{1, 50s}, {2, 50s + 500ms}, {kReadAttempts - 1, 50s + 14500ms}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.StaleAnswers);
    const Duration start = clock_.Elapsed();
    sent_.clear();
    chain_->Receipts.clear();
    chain_->Count = kFirstNonce;
    chain_->OnSend = [this](const chain::Transaction& tx) {
      if (tx.Nonce() == kFirstNonce || sent_.size() == 3) {
        chain_->Mine(tx);
        chain_->Count = tx.Nonce() + 1;
      }
      return Status();
    };
    const auto manager = Must(Make());
    EXPECT_OK(manager->Send(context_, kTransfer));
    chain_->Stale = std::vector<uint64_t>(test.StaleAnswers, kFirstNonce);
    const int reads = chain_->NonceReads;

    EXPECT_THAT(manager->Send(context_, kTransfer), IsReceiptOf(2));
    EXPECT_EQ(chain_->NonceReads - reads, test.StaleAnswers + 1)
        << "the stale counts and the one that was asked again";
    EXPECT_EQ(clock_.Elapsed() - start, test.Elapsed);
  }
}

TEST_F(TxManagerTest, SignsNothingWhileTheCountIsNotTheOneTheTransactionsWereMadeFor) {
  config_.FirstNonce = kFirstNonce - 2;
  EXPECT_THAT(Send(), FailsWith(fmt::format(
                          "failed to create the tx: account {}: the count on L1 is 7, but the "
                          "transactions were made from nonce 5: others of the account were mined "
                          "since, so none was sent; run apply again",
                          config_.From)));
  EXPECT_EQ(chain_->NonceReads, 1) << "not tried again";
  EXPECT_TRUE(sent_.empty());

  // A count below the one expected may be a lagging node's, and is read again for a while.
  config_.FirstNonce = kFirstNonce + 1;
  chain_->NonceReads = 0;
  EXPECT_THAT(Send(), FailsWith(HasSubstr("the count on L1 is 7, but the transactions were made "
                                          "from nonce 8: the node is behind")));
  EXPECT_GT(chain_->NonceReads, 1);
  EXPECT_TRUE(sent_.empty());

  config_.FirstNonce = kFirstNonce;
  const auto manager = Must(Make());
  MineAt(0s, 0);
  EXPECT_OK(manager->Send(context_, kTransfer));
  EXPECT_EQ(sent_.at(0).Nonce(), kFirstNonce);

  // Once the count was the one expected, it is not held to again: after a send that failed to be
  // made, the count is read anew, and the next send goes on from where the chain is.
  chain_->Estimate = Error("no gas today");
  EXPECT_FALSE(manager->Send(context_, {.To = Address()}));
  chain_->Estimate = 50'000;
  {
    const std::scoped_lock lock(chain_->Mutex);
    chain_->Count += 5;
  }
  MineAt(0s, 1);
  EXPECT_OK(manager->Send(context_, kTransfer));
  EXPECT_EQ(sent_.at(1).Nonce(), kFirstNonce + 5);
}

TEST_F(TxManagerTest, ASignerThatFailsOnceLeavesNoGap) {
  config_.Signer = [&, sign = config_.Signer](auto&... args) {
    return clock_.Elapsed() > 0s ? sign(args...) : Error("locked");
  };
  MineAt(0s, 0);
  EXPECT_OK(Send());
  EXPECT_EQ(sent_.at(0).Nonce(), kFirstNonce);
}

TEST_F(TxManagerTest, CloseEndsASendBeforeItPublishesAgain) {
  const auto manager = Must(Make());
  chain_->OnSend = [&](const chain::Transaction&) {
    manager->Close();
    return Status();
  };
  EXPECT_THAT(manager->Send(context_, kTransfer), FailsWith(ErrClosed));
  EXPECT_THAT(manager->SendAsync(context_, kTransfer).Response.get().Receipt, FailsWith(ErrClosed));
  EXPECT_EQ(sent_.size(), 1);
}

TEST_F(TxManagerTest, FirstPublicationsFollowTheNonces) {
  constexpr size_t kCount = 40;
  test::ManualClock clock;
  auto manager = Must(Make());

  // No publication can start until all are ready to.
  std::unique_lock hold(chain_->Mutex);
  std::vector<std::future<SendResponse>> sends;
  for (size_t i = 0; i < kCount; ++i) {
    sends.push_back(manager->SendAsync(Context(clock), kTransfer).Response);
  }
  hold.unlock();
  clock.AwaitSleepers(kCount, 1s);
  manager.reset();

  ASSERT_EQ(sent_.size(), kCount);
  for (size_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(sent_[i].Nonce(), kFirstNonce + i);
    EXPECT_THAT(sends[i].get().Receipt, FailsWith(ErrCanceled));
  }
}

TEST_F(TxManagerTest, PublishesNoNonceBehindOneTheNodeHasNotTaken) {
  const struct {
    std::vector<std::string> Answers;  ///< To the first nonce, in turn; the second is mined.
    std::vector<uint64_t> Published;   ///< The nonces of the publications, in order.
    const FixedError* FirstFailure;
    const FixedError* SecondFailure;
  } cases[] = {
      {{"insufficient funds"},
       {kFirstNonce, kFirstNonce, kFirstNonce},
       &ErrMempoolDeadlineExpired,
       &ErrEarlierNonceMissing},
      {{"insufficient funds", ""}, {kFirstNonce, kFirstNonce, kFirstNonce + 1}, nullptr, nullptr},
      // Another transaction of the account took the nonce: the next one would run in a state
      // that it wasn't made for.
      {{"nonce too low"}, {kFirstNonce}, &ErrNonceTooLow, &ErrEarlierNonceMissing},
  };
  for (const auto& [answers, published, first_failure, second_failure] : cases) {
    test::ManualClock clock;
    auto manager = Must(Make());
    sent_.clear();
    chain_->Receipts.clear();
    size_t answered = 0;
    chain_->OnSend = [&](const chain::Transaction& tx) -> Status {
      const bool is_first = tx.Nonce() == kFirstNonce;
      const std::string& text = answers[std::min(answered, answers.size() - 1)];
      answered += is_first ? 1 : 0;
      if (is_first && !text.empty()) {
        return Error(text);
      }
      chain_->Mine(tx);
      return {};
    };

    // The second follows the first, as a stage's records do: were it independent, it could take
    // the first's nonce anew once that send ended before it signed.
    TxCandidate following = kTransfer;
    following.FollowsLast = true;
    std::vector<std::future<SendResponse>> sends;
    sends.push_back(manager->SendAsync(Context(clock), kTransfer).Response);
    sends.push_back(manager->SendAsync(Context(clock), following).Response);

    // Time moves on whenever every send that still runs waits for it.
    const auto running = [&] {
      return static_cast<size_t>(std::ranges::count_if(
          sends, [](auto& send) { return send.wait_for(1ms) != std::future_status::ready; }));
    };
    for (Duration elapsed{}; elapsed < 10min;) {
      const size_t live = running();
      if (live == 0) {
        break;
      }
      if (clock.Sleepers(1h) >= live) {
        clock.Advance(1s);
        elapsed += 1s;
      }
    }

    std::vector<uint64_t> nonces;
    for (const chain::Transaction& tx : sent_) {
      nonces.push_back(tx.Nonce());
    }
    EXPECT_EQ(nonces, published);
    for (const auto& [send, failure] : {std::pair(0, first_failure), {1, second_failure}}) {
      const Result<chain::Receipt> receipt = sends[send].get().Receipt;
      if (failure == nullptr) {
        EXPECT_OK(receipt) << send;
      } else {
        EXPECT_THAT(receipt, FailsWith(*failure)) << send;
      }
    }
  }
}

TEST(NonceRuns, NameEachRunByItsEnds) {
  const std::pair<std::vector<uint64_t>, std::string_view> cases[] = {
      {{7}, "7"}, {{7, 8, 9}, "7 to 9"}, {{3, 5, 6, 7, 9}, "3, 5 to 7, 9"}, {{}, ""}};
  for (const auto& [nonces, text] : cases) {
    EXPECT_EQ(NonceRuns(nonces), text);
  }
}

TEST_F(TxManagerTest, ForgetsTheNonceOnlyWhenNoneIsInFlight) {
  test::ManualClock clock;
  const Context context(clock);
  const auto manager = Must(Make());
  Answer({"", "address already reserved"});

  const Context first_context = context.Child();
  auto first = manager->SendAsync(first_context, kTransfer);
  EXPECT_EQ(manager->SendAsync(context, kTransfer).Response.get().Nonce, kFirstNonce + 1);
  EXPECT_EQ(manager->SendAsync(context, kTransfer).Response.get().Nonce, kFirstNonce + 2);
  EXPECT_EQ(chain_->NonceReads, 1);

  first_context.Cancel();
  EXPECT_THAT(first.Response.get().Receipt, FailsWith(ErrCanceled));
  EXPECT_EQ(manager->SendAsync(context, kTransfer).Response.get().Nonce, kFirstNonce);
}

TEST_F(TxManagerTest, AFollowerDoesNotTakeTheNonceOfAFailedSend) {
  const auto manager = Must(Make());
  Answer({"address already reserved", "address already reserved", "address already reserved"});
  TxCandidate follower = kTransfer;
  follower.FollowsLast = true;

  EXPECT_EQ(manager->SendAsync(context_, follower).Response.get().Nonce, kFirstNonce);
  EXPECT_EQ(manager->SendAsync(context_, follower).Response.get().Nonce, kFirstNonce + 1);
  EXPECT_EQ(manager->SendAsync(context_, kTransfer).Response.get().Nonce, kFirstNonce);
}

// A node may keep answering with the receipt of a block that a reorganisation took out.
TEST_F(TxManagerTest, TakesNoReceiptOfABlockThatTheChainNoLongerHolds) {
  chain_->Canonical = BigToHash(0xb10c);
  MineAt(0s, 0);
  const Result<chain::Receipt> stale = Send();
  EXPECT_THAT(stale, Fails()) << "the only receipt is of another block than the node's";
  EXPECT_THAT(log_.Text(), HasSubstr("of a block that the node's chain no longer holds"));
}

TEST_F(TxManagerTest, SignsAtTheNonceThatTheCallerChose) {
  const auto manager = Must(Make());
  TxCandidate chosen = kTransfer;
  chosen.Nonce = kFirstNonce + 3;
  MineAt(0s, 0);

  const SendResponse sent = manager->SendAsync(context_, chosen).Response.get();
  EXPECT_THAT(sent.Receipt, IsReceiptOf(0));
  EXPECT_EQ(sent.Nonce, kFirstNonce + 3);
  EXPECT_EQ(chain_->NonceReads, 0) << "the count is the caller's to check";
}

// A caller that checked what a transaction can cost at the fees that the manager gave it has it
// signed with those, though the market moved since.
TEST_F(TxManagerTest, SignsWithTheFeesThatTheCallerWasGiven) {
  const auto manager = Must(Make());
  TxCandidate priced = kTransfer;
  priced.Fees = Must(manager->FeesForNew(context_));
  EXPECT_EQ(priced.Fees, (FeeCaps{.Tip = kGwei, .Fee = 21 * kGwei}));
  chain_->Tip.BaseFee = 40 * kGwei;
  MineAt(0s, 0);

  EXPECT_THAT(manager->SendAsync(context_, priced).Response.get().Receipt, IsReceiptOf(0));
  EXPECT_EQ(sent_.at(0).GasTipCap(), kGwei);
  EXPECT_EQ(sent_.at(0).GasFeeCap(), 21 * kGwei);
}

// A transaction that an earlier process signed and may have handed the node: any of its versions
// may be mined, and the last one is published again.
TEST_F(TxManagerTest, TakesUpATransactionThatWasSignedBefore) {
  const auto version = [&](int64_t tip) {
    const chain::DynamicFeeTx payload = {.ChainID = 900,
                                         .Nonce = kFirstNonce,
                                         .GasTipCap = tip * kGwei,
                                         .GasFeeCap = 30 * kGwei,
                                         .Gas = 60'000,
                                         .To = Address()};
    return Must(config_.Signer(context_, config_.From, chain::NewTx(payload)));
  };
  const std::vector<chain::Transaction> versions = {version(1), version(2)};

  const auto manager = Must(Make());
  chain_->Mine(versions[0]);
  const SendResponse mined = manager->ResumeAsync(context_, versions).Response.get();
  ASSERT_OK(mined.Receipt);
  EXPECT_EQ(mined.Receipt->TxHash, HashOf(versions[0])) << "the older version is watched for too";
  EXPECT_EQ(mined.Nonce, kFirstNonce);

  chain_->Receipts.clear();
  sent_.clear();
  MineAt(0s, 0);
  const SendResponse published = manager->ResumeAsync(context_, versions).Response.get();
  ASSERT_OK(published.Receipt);
  ASSERT_FALSE(sent_.empty());
  EXPECT_EQ(HashOf(sent_.front()), HashOf(versions[1]));
  EXPECT_EQ(published.Receipt->TxHash, HashOf(versions[1]));
  EXPECT_EQ(chain_->NonceReads, 0);
}

TEST_F(TxManagerTest, ItsServiceChangesTheSettings) {
  const auto manager = Must(Make());
  const rpc::API api = manager->API();
  rpc::ServiceRegistry registry;
  ASSERT_OK(registry.RegisterName(api.Namespace, api.Service));
  const auto call = [&](std::string_view method, std::string params) {
    return Must(registry.FindMethod(method)(test::JSON(std::move(params)), 0))({context_});
  };

  EXPECT_OK(call("txmgr_setMinPriorityFee", "[3000000000]"));
  EXPECT_THAT(call("txmgr_getMinPriorityFee", "[]"), Gives(test::JSON("3000000000")));
  EXPECT_EQ(Must(manager->SuggestGasPriceCaps(context_)).TipCap, 3 * kGwei);
  EXPECT_THAT(log_.Text(), HasSubstr("txmgr config val changed: SetMinPriorityFee"));

  EXPECT_THAT(call("txmgr_setBumpFeeRetryTime", "[0]"), Fails());
  EXPECT_EQ(manager->GetBumpFeeRetryTime(), 48s);
}

}  // namespace
}  // namespace cv::txmgr
