#pragma once

#include <future>

#include "base/thread_group.h"
#include "net/txmgr/candidate.h"
#include "net/txmgr/errors.h"
#include "net/txmgr/sender.h"

namespace cv::rpc {
struct API;
}

namespace cv::txmgr {

/// How a send ended.
struct SendResponse {
  /// That of a reverted transaction counts as a success here: the caller looks at its status.
  /// After a failure, a version that reached the node may still be mined.
  Result<chain::Receipt> Receipt;

  uint64_t Nonce = 0;  ///< Zero if no transaction was signed.

  /// The hashes of the versions that were handed to the node, oldest first.
  std::vector<Hash> Versions;
};

/// A send that has begun.
struct PendingSend {
  std::optional<uint64_t> Nonce;  ///< That of the signed transaction; absent if none was signed.
  std::future<SendResponse> Response;
};

/// Sends the transactions of one account. Any thread may use a manager.
class TxManager {
 public:
  virtual ~TxManager() = default;

  /// Prices and signs a candidate, publishes it, and raises its fees until it is confirmed.
  virtual Result<chain::Receipt> Send(const Context& context, const TxCandidate& candidate) = 0;

  /// As `Send`, but returns once the transaction is signed, or could not be. Nonces follow the
  /// order of the calls, and a transaction is first published once the node holds all before it,
  /// so none waits behind a gap; any number of sends may be in flight.
  virtual PendingSend SendAsync(const Context& context, const TxCandidate& candidate) = 0;

  /// As `SendAsync`, for a transaction that was signed before, of which `versions` are all that
  /// the node may have been handed, oldest first: it watches for each, publishes the last, and
  /// raises its fees as for any other. Its nonce counts as the caller's choice.
  virtual PendingSend ResumeAsync(const Context& context,
                                  std::vector<chain::Transaction> versions) = 0;

  /// As `ResumeAsync`, but the last version is first replaced by the same transaction with `gas`,
  /// at fees that a pool takes in its place: one that was signed with too little gas for what it
  /// does would fail once mined, and one with more than the node now takes for one would never be.
  /// The earlier versions are watched still, as the node may mine one.
  virtual PendingSend ReplaceAsync(const Context& context, std::vector<chain::Transaction> versions,
                                   uint64_t gas) = 0;

  /// As `ReplaceAsync`, but the replacement is a transfer of nothing from the sender to itself,
  /// which ends the nonce without what the transaction would do, unless the node mines one of
  /// `versions` first.
  virtual PendingSend CancelAsync(const Context& context,
                                  std::vector<chain::Transaction> versions) = 0;

  virtual Result<GasPrices> SuggestGasPriceCaps(const Context& context) = 0;

  /// The fees that a new transaction is signed with now, which a caller that must know what it
  /// costs at most before it is signed hands back with it (`TxCandidate::Fees`). The node is asked
  /// again as for the pricing of a transaction that `SendAsync` signs.
  virtual Result<FeeCaps> FeesForNew(const Context& context) = 0;
  virtual Result<uint64_t> BlockNumber(const Context& context) = 0;
  virtual Address From() const = 0;

  /// The service "txmgr", by which a peer reads and changes the fee settings. It must not be
  /// used after the manager is gone.
  virtual rpc::API API() = 0;

  /// Closes the backend, refuses new sends, and ends running ones before they publish again.
  virtual void Close() = 0;
  virtual bool IsClosed() const = 0;
};

class SimpleTxManager final : public TxManager {
 public:
  /// Checks the configuration, and sends nothing. `name` goes into every log line.
  static Result<std::unique_ptr<SimpleTxManager>> FromConfig(std::string_view name,
                                                             const log::Logger& logger,
                                                             std::shared_ptr<TxMetricer> metrics,
                                                             Config config);

  /// Cancels the sends that still run, and waits for their responses.
  ~SimpleTxManager() override { abandoned_.request_stop(); }

  Result<chain::Receipt> Send(const Context& context, const TxCandidate& candidate) override;
  PendingSend SendAsync(const Context& context, const TxCandidate& candidate) override;
  PendingSend ResumeAsync(const Context& context,
                          std::vector<chain::Transaction> versions) override;
  PendingSend ReplaceAsync(const Context& context, std::vector<chain::Transaction> versions,
                           uint64_t gas) override;
  PendingSend CancelAsync(const Context& context,
                          std::vector<chain::Transaction> versions) override;
  Result<GasPrices> SuggestGasPriceCaps(const Context& context) override;
  Result<FeeCaps> FeesForNew(const Context& context) override;
  Result<uint64_t> BlockNumber(const Context& context) override;
  Address From() const override { return sender_.Config.From; }
  rpc::API API() override;
  void Close() override;
  bool IsClosed() const override { return sender_.Closed; }

  using Amount = std::optional<BigInt>;

  Amount GetMinBaseFee() const { return sender_.Fees().MinBaseFee; }
  Amount GetMinPriorityFee() const { return sender_.Fees().MinTipCap; }
  Amount GetMinBlobFee() const { return sender_.Fees().MinBlobTxFee; }
  Amount GetFeeThreshold() const { return sender_.Fees().FeeLimitThreshold; }
  uint64_t GetFeeLimitMultiplier() const { return sender_.Fees().FeeLimitMultiplier; }
  Duration GetBumpFeeRetryTime() const { return sender_.Fees().ResubmissionTimeout; }

  void SetMinBaseFee(const Amount& fee);
  void SetMinPriorityFee(const Amount& fee);
  void SetMinBlobFee(const Amount& fee);
  void SetFeeThreshold(const Amount& threshold);
  void SetFeeLimitMultiplier(uint64_t multiplier);

  /// Holds for the sends that start afterwards. Fails unless it is positive.
  Status SetBumpFeeRetryTime(Duration interval);

 private:
  SimpleTxManager(Config config, log::Logger logger, std::shared_ptr<TxMetricer> metrics)
      : sender_(std::move(config), std::move(logger), std::move(metrics)) {}

  Context ForSend(const Context& context) const;
  void CountPending(int64_t change);

  /// On success the send counts as in progress until `Complete` returns. A send whose context
  /// ends fails with the reason that the context was given, such as an interrupt.
  Result<chain::Transaction> Prepare(const Context& context, const TxCandidate& candidate);
  Result<chain::Receipt> Complete(const Context& context, std::span<const chain::Transaction> tx,
                                  std::vector<Hash>* versions = nullptr);

  /// Runs the send of the last of `versions` on a thread of its own, and gives its response.
  PendingSend Run(const Context& send, std::vector<chain::Transaction> versions);
  /// A new version of the last of `versions`, signed by the sender.
  using Replace = std::function<Result<chain::Transaction>(
      const Context& send, const std::vector<chain::Transaction>& versions)>;
  PendingSend ReplaceWith(const Context& context, std::vector<chain::Transaction> versions,
                          const Replace& replace);

  Sender sender_;
  std::atomic<int64_t> pending_ = 0;
  std::stop_source abandoned_;
  ThreadGroup sends_;
};

}  // namespace cv::txmgr
