/*
 * Checks how ProbeTxGasCap learns whether a node caps the gas of one transaction, against a fake
 * backend that applies its rules in a chosen order. The result gives the cap and what it was
 * learned by: the answers to transactions, the fork that the node runs, or the block's gas limit.
 * The backend keeps what it was sent and counts its calls, so the tests also pin down how much the
 * probe asks and that nothing it sends could be mined from an empty account.
 */
#include "deployer/broadcaster/tx_gas_cap.h"

#include <set>

#include "chain/signer.h"
#include "deployer/broadcaster/gas.h"
#include "net/rpc/errors.h"
#include "support/matchers.h"
#include "support/skipping_clock.h"

namespace cv::deployer {
namespace {

using Basis = TxGasCap::Basis;

/// The rules that a node checks a transaction by, in its order; it refuses one for the first that
/// it breaks. `kAny` is broken by every transaction, as by a node that takes none.
enum class Rule { kFunds, kFee, kTip, kCap, kAny };

/// A node of accounts that hold nothing, which only judges the transactions that it is given.
class Judge final : public eth::Backend {
 public:
  struct Setup {
    std::vector<Rule> Order;
    int64_t BaseFee = 7;
    bool Osaka = true;     ///< Whether the code that it runs may count leading zeros.
    bool Keeps = false;    ///< Whether it keeps what breaks none of its rules, as a pool does.
    bool RunsCode = true;  ///< Whether it runs code for a call at all.
    int Busy = 0;          ///< How many sends are turned away before any is judged.
  };

  explicit Judge(Setup setup) : setup_(std::move(setup)) {}

  Status SendTransaction(const Context&, const chain::Transaction& tx) override {
    // A send turned away here isn't recorded, so Sent counts just the transactions that were
    // judged.
    if (setup_.Busy > 0) {
      --setup_.Busy;
      return ErrorFrom(rpc::HTTPError{.StatusCode = 429, .Status = "429 Too Many Requests"});
    }
    sent_.push_back(tx);
    const BigInt cost = BigInt(tx.Gas()) * tx.GasFeeCap() + tx.Value();
    const Address sender = Must(chain::Sender(chain::LatestSignerForChainID(tx.ChainId()), tx));
    for (const Rule rule : setup_.Order) {
      switch (rule) {
        case Rule::kFunds:
          // The account holds nothing, so a transaction passes only at a cost of zero: no value,
          // and a fee cap or gas of zero.
          if (cost > 0) {
            return Refusal(
                fmt::format("insufficient funds for gas * price + value: address {} "
                            "have 0 want {}",
                            sender, cost));
          }
          break;
        case Rule::kFee:
          if (tx.GasFeeCap() < setup_.BaseFee) {
            return Refusal(
                fmt::format("max fee per gas less than block base fee: maxFeePerGas: "
                            "{}, baseFee: {}",
                            tx.GasFeeCap(), setup_.BaseFee));
          }
          break;
        case Rule::kTip:
          if (tx.GasTipCap() > tx.GasFeeCap()) {
            return Refusal("max priority fee per gas higher than max fee per gas");
          }
          break;
        case Rule::kCap:
          // Gas of exactly kCappedTxGas passes; one more is refused.
          if (tx.Gas() > kCappedTxGas) {
            return Refusal(fmt::format("transaction gas limit too high (cap: {}, tx: {})",
                                       kCappedTxGas, tx.Gas()));
          }
          break;
        case Rule::kAny:
          return Refusal("upstream timed out");
      }
    }
    // Reached only by a transaction that broke no rule. The set is keyed by sender and nonce, so a
    // second transaction with the same pair is refused, whatever its gas or fees.
    if (setup_.Keeps && !kept_.emplace(sender, tx.Nonce()).second) {
      return Refusal("replacement transaction underpriced");
    }
    return {};
  }

  /// Runs the two programs that a look at the fork runs: 1, an instruction, and a return.
  Result<Bytes> CallContract(const Context&, const eth::CallMsg& call,
                             const eth::BlockArg&) override {
    ++calls_;
    if (!setup_.RunsCode) {
      return ErrorFrom(rpc::JSONError{.Code = -32601, .Message = "method not allowed"});
    }
    // Bytes 0 and 1 push the 1, so byte 2 is the instruction that tells the programs apart. 0x19
    // runs on either fork and 0x1e only with Osaka, so the pair can tell a node of an older fork
    // from one that runs no code.
    const uint8_t op = call.Data.at(2);
    if (op == 0x1e && !setup_.Osaka) {
      return ErrorFrom(rpc::JSONError{.Code = -32000, .Message = "invalid opcode: 0x1e"});
    }
    // The results for the operand 1, as 32-byte words: inverting it sets all bits but the lowest,
    // which is 31 bytes of ff and then fe; counting its leading zeros gives 255, in the last byte.
    Bytes word(32, op == 0x19 ? 0xff : 0);
    word.back() = op == 0x19 ? 0xfe : 255;
    return word;
  }

  /// Whether any transaction that it was given could be mined, with its base fee, from an account
  /// that holds nothing.
  bool WasGivenAMinable() const {
    // All three conditions must hold for the same transaction. With a base fee of 7, a fee cap of
    // 7 makes any gas cost something, which an empty account can't pay. With a base fee of 0, a
    // fee cap of 0 costs nothing, and then a tip above it is what keeps the transaction from being
    // mined.
    return std::ranges::any_of(sent_, [&](const chain::Transaction& tx) {
      return tx.GasTipCap() <= tx.GasFeeCap() && tx.GasFeeCap() >= setup_.BaseFee &&
             BigInt(tx.Gas()) * tx.GasFeeCap() + tx.Value() == 0;
    });
  }

  size_t Sent() const { return sent_.size(); }
  int Calls() const { return calls_; }

  Result<uint64_t> BlockNumber(const Context&) override { return 0; }
  Result<uint64_t> EstimateGas(const Context&, const eth::CallMsg&) override { return 0; }
  Result<uint64_t> NonceAt(const Context&, const Address&, const eth::BlockArg&) override {
    return 0;
  }
  Result<uint64_t> PendingNonceAt(const Context&, const Address&) override { return 0; }
  Result<BigInt> SuggestGasTipCap(const Context&) override { return BigInt(1); }
  Result<chain::Header> HeaderByNumber(const Context&, const eth::BlockArg&) override {
    return eth::NotFound;
  }
  Result<chain::Receipt> TransactionReceipt(const Context&, const Hash&) override {
    return eth::NotFound;
  }
  Result<bool> KnowsTransaction(const Context&, const Hash&) override { return false; }
  void Close() override {}

 private:
  // The rules all refuse with the same code, so a caller can tell them apart only by the message.
  static Status Refusal(std::string message) {
    return ErrorFrom(rpc::JSONError{.Code = -32000, .Message = std::move(message)});
  }

  Setup setup_;
  std::vector<chain::Transaction> sent_;
  std::set<std::pair<Address, uint64_t>> kept_;
  int calls_ = 0;
};

chain::Header HeadWith(int64_t base_fee) {
  chain::Header head;
  // Above kCappedTxGas, so the block's own limit doesn't settle the question before the node is
  // asked.
  head.GasLimit = 30'000'000;
  head.BaseFee = BigInt(base_fee);
  return head;
}

TEST(TxGasCap, IsFoundWhateverTheBaseFeeAndTheOrderOfTheNodesRules) {
  struct Case {
    std::string_view Name;
    Judge::Setup Node;
    std::optional<uint64_t> Cap;
    Basis LearnedBy;
    size_t Sent;
    int Calls;
  };
  const std::vector<Rule> uncapped = {Rule::kFee, Rule::kTip, Rule::kFunds};
  const std::vector<Rule> capped = {Rule::kCap, Rule::kFee, Rule::kTip, Rule::kFunds};
  // Where the funds come before the cap, a transaction that costs anything is refused without a
  // word on the cap; only one of zero cost gets as far as that rule. In the last two cases the
  // answers don't tell, so two calls find the fork, and that decides: no cap before Osaka,
  // kCappedTxGas with it.
  const Case cases[] = {
      {"no cap", {.Order = uncapped}, std::nullopt, Basis::kAnswers, 4, 0},
      {"no cap, no base fee",
       {.Order = uncapped, .BaseFee = 0},
       std::nullopt,
       Basis::kAnswers,
       4,
       0},
      {"cap", {.Order = capped}, kCappedTxGas, Basis::kAnswers, 2, 0},
      {"cap, no base fee", {.Order = capped, .BaseFee = 0}, kCappedTxGas, Basis::kAnswers, 2, 0},
      {"cap after the funds, no base fee",
       {.Order = {Rule::kFunds, Rule::kCap, Rule::kFee, Rule::kTip}, .BaseFee = 0},
       kCappedTxGas,
       Basis::kAnswers,
       4,
       0},
      {"keeps all that it is given, before Osaka",
       {.Order = {}, .BaseFee = 0, .Osaka = false, .Keeps = true},
       std::nullopt,
       Basis::kFork,
       4,
       2},
      {"refuses all alike, Osaka", {.Order = {Rule::kAny}}, kCappedTxGas, Basis::kFork, 4, 2},
  };
  for (const Case& test : cases) {
    Judge node(test.Node);
    const TxGasCap found =
        Must(ProbeTxGasCap(Context(), node, BigInt(1), HeadWith(test.Node.BaseFee)));
    EXPECT_EQ(found.Cap, test.Cap) << test.Name;
    EXPECT_EQ(found.LearnedBy, test.LearnedBy) << test.Name;
    EXPECT_EQ(node.Sent(), test.Sent) << test.Name;
    EXPECT_EQ(node.Calls(), test.Calls) << test.Name;
    EXPECT_FALSE(node.WasGivenAMinable()) << test.Name;
  }
}

TEST(TxGasCap, IsAskedAgainOfABusyNodeAndNotAtAllBeneathTheCap) {
  Judge busy({.Order = {Rule::kCap, Rule::kFunds}, .Busy = 2});
  test::SkippingClock clock;
  EXPECT_EQ(Must(ProbeTxGasCap(Context(clock), busy, BigInt(1), HeadWith(7))).Cap, kCappedTxGas);
  // Leaves out the two sends that were turned away, so it equals the 2 of a capped node that isn't
  // busy.
  EXPECT_EQ(busy.Sent(), 2);

  Judge node({.Order = {Rule::kCap}});
  chain::Header head = HeadWith(7);
  // The edge case: under a block limit equal to the cap, no transaction can go over it, so nothing
  // is sent and no cap is reported, though this node has the rule.
  head.GasLimit = kCappedTxGas;
  const TxGasCap found = Must(ProbeTxGasCap(Context(), node, BigInt(1), head));
  EXPECT_EQ(found.Cap, std::nullopt);
  EXPECT_EQ(found.LearnedBy, Basis::kBlock);
  EXPECT_EQ(node.Sent(), 0);
}

TEST(TxGasCap, FailsWhereNeitherTheAnswersNorTheForkTell) {
  // kAny makes all answers alike, and without RunsCode the fork can't be learned either, so the
  // probe has nothing left to go by and must fail with the node's own words.
  Judge node({.Order = {Rule::kAny}, .RunsCode = false});
  EXPECT_THAT(ProbeTxGasCap(Context(), node, BigInt(1), HeadWith(7)),
              test::FailsWith("failed to learn whether the node caps the gas of one transaction: "
                              "failed to learn which fork the node runs: method not allowed"));
}

}  // namespace
}  // namespace cv::deployer
