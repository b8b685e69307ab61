#pragma once

#include <map>

#include "chain/block.h"
#include "chain/block_number.h"
#include "net/eth/interfaces.h"
#include "net/retry.h"
#include "net/rpc/client_subscription.h"

namespace cv::rpc {
class Client;
}

namespace cv::eth {

/// How often and how long a read is tried again.
inline constexpr retry::Backoff kReadBackoff;

/// For a caller that has its own schedule for asking again: each read is one request.
inline constexpr retry::Backoff kOneTry = {.Attempts = 1};

/// A header, and the hash under which the node knows it. The two differ if the header has fields
/// that we don't know.
struct ReportedHeader {
  chain::Header Header;
  std::optional<cv::Hash> Hash;
};

struct FoundTransaction {
  chain::Transaction Tx;
  bool IsPending = false;
};

/// The "eth_" and "net_" methods of one node, and what it shows of its pool ("txpool_"). Any number
/// of threads may use a client at once. Errors of the node and the transport come back unchanged,
/// and a block, header, transaction or receipt that the node doesn't have is `NotFound`. A read
/// that fails in a way that may pass is made again as the client's backoff allows, by default
/// `kReadBackoff`.
class Client final : public Backend, public ChainStateReader {
 public:
  /// Takes whatever `rpc::Client::Dial` does.
  static Result<std::shared_ptr<Client>> Dial(const Context& context, const std::string& url);

  explicit Client(std::shared_ptr<rpc::Client> rpc, const retry::Backoff& backoff = kReadBackoff)
      : rpc_(std::move(rpc)), backoff_(backoff) {}

  /// The same node, for a caller with a schedule of its own for asking again: each read is one
  /// request, whose failure comes back at once.
  Client OneTryEach() const { return Client(rpc_, kOneTry); }

  rpc::Client& RPC() const { return *rpc_; }
  void Close() override;

  // The node.
  Result<BigInt> ChainID(const Context&);
  Result<BigInt> NetworkID(const Context&);
  Result<uint64_t> PeerCount(const Context&);
  /// Absent unless the node is catching up.
  Result<std::optional<eth::SyncProgress>> SyncProgress(const Context&);

  // Blocks. A whole one fails if it holds a kind of transaction that we don't know.
  Result<uint64_t> BlockNumber(const Context&) override;
  Result<chain::Block> BlockByNumber(const Context&, const BlockArg&);
  Result<chain::Block> BlockByHash(const Context&, const Hash&);
  Result<chain::Header> HeaderByNumber(const Context&, const BlockArg&) override;
  Result<ReportedHeader> ReportedHeaderByNumber(const Context&, const BlockArg&);
  /// The node's own hash, where it gives one: that computed from a header with fields of a later
  /// fork than ours would differ.
  Result<cv::Hash> BlockHashAt(const Context&, uint64_t number) override;
  Result<chain::Header> HeaderByHash(const Context&, const Hash&);
  Result<chain::Receipts> BlockReceipts(const Context&, const chain::BlockNumberOrHash&);

  // Transactions.
  Status SendTransaction(const Context&, const chain::Transaction&) override;
  Result<chain::Receipt> TransactionReceipt(const Context&, const Hash&) override;
  Result<FoundTransaction> TransactionByHash(const Context&, const Hash&);
  Result<bool> KnowsTransaction(const Context&, const Hash&) override;
  Result<chain::Transaction> TransactionInBlock(const Context&, const Hash& block, uint64_t index);
  Result<uint64_t> TransactionCount(const Context&, const Hash& block);
  Result<uint64_t> PendingTransactionCount(const Context&);
  /// The hashes of the transactions of `account` that wait in the node's pool, by nonce: those
  /// that can be mined next and those that wait for a lower nonce alike ("txpool_content").
  Result<std::map<uint64_t, cv::Hash>> PoolTransactionsOf(const Context&, const Address& account);
  /// Needs no request for a transaction that a client fetched as part of that block.
  Result<Address> TransactionSender(const Context&, const chain::Transaction&, const Hash& block,
                                    uint64_t index);

  // Accounts: after a block of some number or hash, or with the pending transactions.
  Result<BigInt> BalanceAt(const Context&, const Address&, const BlockArg&) override;
  Result<BigInt> BalanceAtHash(const Context&, const Address&, const Hash& block);
  Result<BigInt> PendingBalanceAt(const Context&, const Address&);
  Result<Bytes> CodeAt(const Context&, const Address&, const BlockArg&) override;
  Result<Bytes> CodeAtHash(const Context&, const Address&, const Hash& block);
  Result<Bytes> PendingCodeAt(const Context&, const Address&);
  Result<uint64_t> NonceAt(const Context&, const Address&, const BlockArg&) override;
  Result<uint64_t> NonceAtHash(const Context&, const Address&, const Hash& block);
  Result<uint64_t> PendingNonceAt(const Context&, const Address&) override;
  Result<Bytes> StorageAt(const Context&, const Address&, const Hash& key,
                          const BlockArg&) override;
  Result<Bytes> StorageAtHash(const Context&, const Address&, const Hash& key, const Hash& block);
  Result<Bytes> PendingStorageAt(const Context&, const Address&, const Hash& key);

  // Calls and their price.
  Result<Bytes> CallContract(const Context&, const CallMsg&, const BlockArg&) override;
  Result<Bytes> CallContractAtHash(const Context&, const CallMsg&, const Hash& block);
  /// As `CallContract` and `CallContractAtHash`, with the accounts of `overrides` in place of
  /// what they hold.
  Result<Bytes> CallContract(const Context&, const CallMsg&, const BlockArg&,
                             const StateOverrides& overrides);
  Result<Bytes> CallContractAtHash(const Context&, const CallMsg&, const Hash& block,
                                   const StateOverrides& overrides);
  Result<Bytes> PendingCallContract(const Context&, const CallMsg&);
  Result<uint64_t> EstimateGas(const Context&, const CallMsg&) override;
  /// As `EstimateGas`, but run on the state that `block` left.
  Result<uint64_t> EstimateGasAtHash(const Context&, const CallMsg&, const Hash& block);
  /// Runs `blocks` in order on the state of the latest block, each as a block of its own after
  /// the one before, as L1 would: each call pays its fees, with the sender's next nonce and within
  /// its balance, and sees the block's base fee (`eth_simulateV1`). Changes nothing.
  Result<std::vector<SimulatedBlock>> SimulateV1(const Context&,
                                                 const std::vector<SimulatedBlockCalls>& blocks);
  /// Runs a mined transaction again where it ran, after what came before it in its block, and
  /// gives its frames ("debug_traceTransaction", which not every node offers).
  Result<ReplayedCall> ReplayTransaction(const Context&, const Hash& tx);
  Result<BigInt> SuggestGasPrice(const Context&);
  Result<BigInt> SuggestGasTipCap(const Context&) override;
  Result<eth::FeeHistory> FeeHistory(const Context&, uint64_t block_count, const BlockArg& last,
                                     const std::vector<double>& reward_percentiles);

  // Logs and subscriptions. A channel must outlive its subscription.
  using Subscription = std::unique_ptr<rpc::ClientSubscription>;
  Result<std::vector<chain::Log>> FilterLogs(const Context&, const FilterQuery&);
  Result<Subscription> SubscribeFilterLogs(const Context&, const FilterQuery&,
                                           Channel<chain::Log>&);
  Result<Subscription> SubscribeNewHead(const Context&, Channel<chain::Header>&);

 private:
  const std::shared_ptr<rpc::Client> rpc_;
  const retry::Backoff backoff_;
};

}  // namespace cv::eth
