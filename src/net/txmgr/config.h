#pragma once

#include "net/eth/interfaces.h"
#include "net/txmgr/account.h"

namespace cv::txmgr {

using ETHBackend = eth::Backend;

/// What gas costs at present, in wei.
struct GasPrices {
  BigInt TipCap;
  BigInt BaseFee;
  std::optional<BigInt> BlobBaseFee;
};

using GasPriceEstimatorFn = std::function<Result<GasPrices>(const Context&, ETHBackend&)>;

/// The node's own tip, and the fees of the latest block.
Result<GasPrices> DefaultGasPriceEstimatorFn(const Context& context, ETHBackend& backend);

/// Signs for the account `from`. Several threads may call it at once.
using SignerFn = std::function<Result<chain::Transaction>(const Context&, const Address& from,
                                                          const chain::Transaction&)>;

/// The settings that may change while a manager runs. Amounts are in wei.
struct FeeSettings {
  /// How long a transaction may wait to be mined before it is sent again, with higher fees.
  Duration ResubmissionTimeout{};

  /// A raised fee may reach this multiple of the present suggestion or of what the transaction was
  /// first priced at, whichever is higher; anything below the threshold passes.
  uint64_t FeeLimitMultiplier = 0;
  std::optional<BigInt> FeeLimitThreshold;

  std::optional<BigInt> MinBaseFee;
  std::optional<BigInt> MinTipCap;
  std::optional<BigInt> MinBlobTxFee;  ///< Absent for 1 gwei.
};

struct Config {
  std::shared_ptr<ETHBackend> Backend;
  FeeSettings Fees;
  std::optional<BigInt> ChainID;

  Duration TxSendTimeout{};          ///< For one whole send; zero for no limit.
  Duration TxNotInMempoolTimeout{};  ///< For getting the node to take any version of it.
  Duration NetworkTimeout{};         ///< For each request but gas estimates.
  Duration ReceiptQueryInterval{};

  uint64_t NumConfirmations = 0;           ///< One means inclusion in the latest block.
  uint64_t SafeAbortNonceTooLowCount = 0;  ///< So many "nonce too low" answers end a send.

  SignerFn Signer;
  Address From;
  txmgr::GasPriceEstimatorFn GasPriceEstimatorFn;  ///< Empty for the default one.

  /// The account's count that the transactions were made for, if they were: a send fails
  /// unsigned while the node's count is another, as transactions that were mined since its caller
  /// read it make it.
  std::optional<uint64_t> FirstNonce;

  /// The one that keeps the account's record, which gives its count and hears of each version.
  /// Empty for one that reads the count from the backend (`NodeAccount`).
  std::shared_ptr<txmgr::Account> Account;

  /// Whether the node's chain holds the block of a receipt that the node gave, as the caller that
  /// reads L1 judges it, asking again as it does: a node may keep the receipt of a block that a
  /// reorganisation took out. A failure is no verdict, and the receipt is asked for again at the
  /// next poll. Empty to take the node's answer for the receipt's block number, where a failed
  /// read or one of another number leaves the receipt standing.
  std::function<Result<bool>(const Context&, const chain::Receipt&)> InChain;

  /// Gives the first thing that is missing or wrong.
  Status Check() const;
};

/// Refuses a period at which nothing can be repeated. `name` is the setting's.
Status CheckInterval(std::string_view name, Duration interval);

}  // namespace cv::txmgr
