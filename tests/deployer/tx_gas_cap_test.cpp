#include "deployer/broadcaster/tx_gas_cap.h"

#include "deployer/broadcaster/gas.h"
#include "net/rpc/errors.h"
#include "support/matchers.h"
#include "support/skipping_clock.h"

namespace cv::deployer {
namespace {

/// The rules that a node checks a transaction by, in its order, and what it answers to the first
/// that the transaction breaks.
enum class Rule { kFunds, kFee, kCap };

/// A node that only judges the transactions that it is given, and keeps none.
class Judge final : public eth::Backend {
 public:
  explicit Judge(std::vector<Rule> order, int busy = 0) : order_(std::move(order)), busy_(busy) {}

  Status SendTransaction(const Context&, const chain::Transaction& tx) override {
    if (busy_ > 0) {
      --busy_;
      return ErrorFrom(rpc::HTTPError{.StatusCode = 429, .Status = "429 Too Many Requests"});
    }
    ++sent_;
    for (const Rule rule : order_) {
      const bool broken = rule == Rule::kFunds ? tx.GasFeeCap() > 0
                          : rule == Rule::kFee ? tx.GasFeeCap() == 0
                                               : tx.Gas() > kCappedTxGas;
      if (broken) {
        const char* message = rule == Rule::kFunds ? "insufficient funds for gas * price + value"
                              : rule == Rule::kFee ? "max fee per gas less than block base fee"
                                                   : "gas limit too high";
        return ErrorFrom(rpc::JSONError{.Code = -32000, .Message = message});
      }
    }
    return {};
  }

  int Sent() const { return sent_; }

  Result<uint64_t> BlockNumber(const Context&) override { return 0; }
  Result<Bytes> CallContract(const Context&, const eth::CallMsg&, const eth::BlockArg&) override {
    return Bytes();
  }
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
  std::vector<Rule> order_;
  int busy_ = 0;  ///< How many sends are turned away before any is judged.
  int sent_ = 0;
};

TEST(TxGasCap, IsFoundWhateverTheOrderInWhichTheNodeChecks) {
  struct Case {
    std::vector<Rule> Order;
    std::optional<uint64_t> Cap;
    int Sent;
  };
  const Case cases[] = {
      {{Rule::kCap, Rule::kFunds}, kCappedTxGas, 2},
      {{Rule::kFunds, Rule::kCap, Rule::kFee}, kCappedTxGas, 4},
      {{Rule::kFunds, Rule::kFee}, std::nullopt, 4},
      {{}, std::nullopt, 4},
  };
  chain::Header head;
  head.GasLimit = 30'000'000;
  head.BaseFee = BigInt(7);
  for (const auto& [order, cap, sent] : cases) {
    Judge node(order);
    EXPECT_EQ(Must(ProbeTxGasCap(Context(), node, BigInt(1), head)), cap) << order.size();
    EXPECT_EQ(node.Sent(), sent) << order.size();
  }

  // A busy node is asked again.
  Judge busy({Rule::kCap, Rule::kFunds}, 2);
  test::SkippingClock clock;
  EXPECT_EQ(Must(ProbeTxGasCap(Context(clock), busy, BigInt(1), head)), kCappedTxGas);
  EXPECT_EQ(busy.Sent(), 2);

  // Beneath the cap, the block is all that binds.
  Judge node({Rule::kCap});
  head.GasLimit = kCappedTxGas;
  EXPECT_EQ(Must(ProbeTxGasCap(Context(), node, BigInt(1), head)), std::nullopt);
  EXPECT_EQ(node.Sent(), 0);
}

}  // namespace
}  // namespace cv::deployer
