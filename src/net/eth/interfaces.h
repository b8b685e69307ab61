#pragma once

#include "base/context.h"
#include "chain/header.h"
#include "chain/receipt.h"
#include "chain/transaction.h"
#include "net/eth/queries.h"

// The views of a chain that `eth::Client` offers, for code that needs no more than these.
namespace cv::eth {

/// The accounts as a block left them.
class ChainStateReader {
 public:
  virtual ~ChainStateReader() = default;

  virtual Result<BigInt> BalanceAt(const Context&, const Address&, const BlockArg&) = 0;
  virtual Result<Bytes> CodeAt(const Context&, const Address&, const BlockArg&) = 0;
  virtual Result<uint64_t> NonceAt(const Context&, const Address&, const BlockArg&) = 0;
  virtual Result<Bytes> StorageAt(const Context&, const Address&, const Hash& key,
                                  const BlockArg&) = 0;
};

/// What it takes to send transactions. Several threads may use a backend at once.
class Backend {
 public:
  virtual ~Backend() = default;

  virtual Result<uint64_t> BlockNumber(const Context&) = 0;
  virtual Result<Bytes> CallContract(const Context&, const CallMsg&, const BlockArg&) = 0;
  virtual Result<uint64_t> EstimateGas(const Context&, const CallMsg&) = 0;
  virtual Result<uint64_t> NonceAt(const Context&, const Address&, const BlockArg&) = 0;
  virtual Result<uint64_t> PendingNonceAt(const Context&, const Address&) = 0;
  virtual Result<BigInt> SuggestGasTipCap(const Context&) = 0;

  /// A failure doesn't prove that the transaction missed the node: the reply may have been lost.
  virtual Status SendTransaction(const Context&, const chain::Transaction&) = 0;

  /// Both fail with `NotFound` if there is none. A receipt is of the transaction asked for: see
  /// `ReceiptOf`.
  virtual Result<chain::Header> HeaderByNumber(const Context&, const BlockArg&) = 0;
  virtual Result<chain::Receipt> TransactionReceipt(const Context&, const Hash&) = 0;

  /// The hash under which the node knows its block at `number`, as its header gives it. Fails for
  /// an answer of another block, as a replica that lags may give.
  virtual Result<cv::Hash> BlockHashAt(const Context& context, uint64_t number) {
    const chain::Header header = CV_TRY(HeaderByNumber(context, BigInt(number)));
    if (header.Number != number) {
      return Errorf("the node answered a read of block {} with block {}", number, header.Number);
    }
    return header.Hash();
  }

  /// Whether the node holds the transaction, in a block or in its pool.
  virtual Result<bool> KnowsTransaction(const Context&, const Hash&) = 0;

  virtual void Close() = 0;
};

/// `answer`, unless it is the receipt of another transaction than `asked`, or names another in its
/// logs, as a replica or a cache that mixes up its requests gives: that answers another question,
/// so it is a failed read of this one, which may be made again, and never a verdict on `asked`.
Result<chain::Receipt> ReceiptOf(const Hash& asked, Result<chain::Receipt> answer);

}  // namespace cv::eth
