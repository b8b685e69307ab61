/*
 * Turns typed requests into a node's JSON-RPC methods and decodes the answers. Reads go through
 * the helpers of calls.h, which repeat them by `backoff_` after a failure that may pass; `CallHex`
 * serves those that give hex quantities or bytes. Sending a transaction and subscribing call
 * `rpc_` directly. Reads of an account's state come in three forms that differ only in the block
 * argument: by number, by hash and pending.
 */
#include "net/eth/client.h"

#include <charconv>

#include "base/integer_literal.h"
#include "net/eth/calls.h"

namespace cv::eth {
namespace {

constexpr std::string_view kPending = "pending";

// Sets the hash alone, so the block argument names one exact block. Reads made with the same hash
// describe the same state, even if the chain's head moves between them.
chain::BlockNumberOrHash AtHash(const Hash& block) { return {.BlockHash = block}; }

}  // namespace

Result<std::shared_ptr<Client>> Client::Dial(const Context& context, const std::string& url) {
  return std::make_shared<Client>(CV_TRY(rpc::Client::Dial(context, url)));
}

void Client::Close() { rpc_->Close(); }

// This method answers with an integer as text, not as a hex quantity, so `CallHex` doesn't fit.
Result<BigInt> Client::NetworkID(const Context& context) {
  const auto text = CV_TRY(Read<std::string>(*rpc_, backoff_, context, "net_version"));
  if (std::optional<BigInt> id = ParseIntegerLiteral(text)) {
    return *std::move(id);
  }
  return Errorf("invalid net_version result {}", Quote(text));
}

Result<std::optional<SyncProgress>> Client::SyncProgress(const Context& context) {
  const json::Value answer = CV_TRY(Read(*rpc_, backoff_, context, "eth_syncing"));
  // A node that isn't syncing answers `false` in place of a record. Any boolean is swapped for
  // null, which decodes to an empty optional. The type needs its `eth::` because the method's name
  // hides it here.
  return json::Decode<std::optional<eth::SyncProgress>>(answer.IsBool() ? json::Value() : answer);
}

// Calls the node directly, since `Read` is for methods that change nothing. After a failure the
// transaction may still have reached the node, so a caller who sends again must expect that it's
// already known. The hash in the node's answer is dropped.
Status Client::SendTransaction(const Context& context, const chain::Transaction& tx) {
  CV_TRY(rpc_->Call(context, "eth_sendRawTransaction", CV_TRY(tx.MarshalBinary())));
  return {};
}

Result<BigInt> Client::ChainID(const Context& context) {
  return CallHex<BigInt>(*rpc_, backoff_, context, "eth_chainId");
}

Result<uint64_t> Client::PeerCount(const Context& context) {
  return CallHex<uint64_t>(*rpc_, backoff_, context, "net_peerCount");
}

Result<uint64_t> Client::BlockNumber(const Context& context) {
  return CallHex<uint64_t>(*rpc_, backoff_, context, "eth_blockNumber");
}

Result<uint64_t> Client::TransactionCount(const Context& context, const Hash& block) {
  return CallHex<uint64_t>(*rpc_, backoff_, context, "eth_getBlockTransactionCountByHash", block);
}

Result<uint64_t> Client::PendingTransactionCount(const Context& context) {
  return CallHex<uint64_t>(*rpc_, backoff_, context, "eth_getBlockTransactionCountByNumber",
                           kPending);
}

// Walks the pool's answer, which nests transactions by part, then sender, then nonce, and gives
// the account's hashes in rising order of nonce. The map is empty if the account has none. A
// malformed sender fails the call even if it isn't the one asked for.
Result<std::map<uint64_t, Hash>> Client::PoolTransactionsOf(const Context& context,
                                                            const Address& account) {
  const json::Value pool = CV_TRY(Read(*rpc_, backoff_, context, "txpool_content"));
  std::map<uint64_t, Hash> found;
  // If a nonce appears in both parts, the entry from "queued" replaces the one from "pending", as
  // it's read last.
  for (const std::string_view part : {"pending", "queued"}) {
    for (const json::Member& sender : pool[part].Members()) {
      // Senders are compared as bytes, not as text, so the mixed case of a checksummed address
      // makes no difference.
      const Bytes sender_bytes = CV_TRY(hex::Decode(sender.Key),
                                        "invalid sender {} in the node's pool", Quote(sender.Key));
      // The length is tested before the conversion, so that only whole addresses are compared.
      if (sender_bytes.size() != Address::kSize) {
        return Errorf("invalid sender {} in the node's pool", Quote(sender.Key));
      }
      if (BytesToAddress(sender_bytes) != account) {
        continue;
      }
      for (const json::Member& tx : sender.Value.Members()) {
        uint64_t nonce = 0;
        const auto [end, failure] =
            std::from_chars(tx.Key.data(), tx.Key.data() + tx.Key.size(), nonce);
        // The key must be a decimal number to its very end. For "12x" the parse stops after 12,
        // short of the end, and "0x5" stops after its 0; both are refused. An empty key and one
        // beyond 64 bits set `failure`.
        if (failure != std::errc() || end != tx.Key.data() + tx.Key.size()) {
          return Errorf("invalid nonce {} in the node's pool", Quote(tx.Key));
        }
        found[nonce] = CV_TRY(json::Decode<Hash>(tx.Value["hash"]),
                              "invalid transaction at nonce {} in the node's pool", nonce);
      }
    }
  }
  return found;
}

Result<BigInt> Client::BalanceAt(const Context& context, const Address& account,
                                 const BlockArg& number) {
  return CallHex<BigInt>(*rpc_, backoff_, context, "eth_getBalance", account,
                         ToBlockNumArg(number));
}

Result<BigInt> Client::BalanceAtHash(const Context& context, const Address& account,
                                     const Hash& block) {
  // The hash takes the place of the number in the same method; the other methods by hash work
  // alike.
  return CallHex<BigInt>(*rpc_, backoff_, context, "eth_getBalance", account, AtHash(block));
}

Result<BigInt> Client::PendingBalanceAt(const Context& context, const Address& account) {
  return CallHex<BigInt>(*rpc_, backoff_, context, "eth_getBalance", account, kPending);
}

Result<Bytes> Client::CodeAt(const Context& context, const Address& account,
                             const BlockArg& number) {
  return CallHex<Bytes>(*rpc_, backoff_, context, "eth_getCode", account, ToBlockNumArg(number));
}

Result<Bytes> Client::CodeAtHash(const Context& context, const Address& account,
                                 const Hash& block) {
  return CallHex<Bytes>(*rpc_, backoff_, context, "eth_getCode", account, AtHash(block));
}

Result<Bytes> Client::PendingCodeAt(const Context& context, const Address& account) {
  return CallHex<Bytes>(*rpc_, backoff_, context, "eth_getCode", account, kPending);
}

// The node counts the transactions an account has sent, which is also its next nonce: after nonces
// 0 to 4 it gives 5.
Result<uint64_t> Client::NonceAt(const Context& context, const Address& account,
                                 const BlockArg& number) {
  return CallHex<uint64_t>(*rpc_, backoff_, context, "eth_getTransactionCount", account,
                           ToBlockNumArg(number));
}

Result<uint64_t> Client::NonceAtHash(const Context& context, const Address& account,
                                     const Hash& block) {
  return CallHex<uint64_t>(*rpc_, backoff_, context, "eth_getTransactionCount", account,
                           AtHash(block));
}

// Counts the transactions in the node's pending block as well, so it can be ahead of `NonceAt`.
Result<uint64_t> Client::PendingNonceAt(const Context& context, const Address& account) {
  return CallHex<uint64_t>(*rpc_, backoff_, context, "eth_getTransactionCount", account, kPending);
}

Result<Bytes> Client::StorageAt(const Context& context, const Address& account, const Hash& key,
                                const BlockArg& number) {
  return CallHex<Bytes>(*rpc_, backoff_, context, "eth_getStorageAt", account, key,
                        ToBlockNumArg(number));
}

Result<Bytes> Client::StorageAtHash(const Context& context, const Address& account, const Hash& key,
                                    const Hash& block) {
  return CallHex<Bytes>(*rpc_, backoff_, context, "eth_getStorageAt", account, key, AtHash(block));
}

Result<Bytes> Client::PendingStorageAt(const Context& context, const Address& account,
                                       const Hash& key) {
  return CallHex<Bytes>(*rpc_, backoff_, context, "eth_getStorageAt", account, key, kPending);
}

Result<Bytes> Client::CallContract(const Context& context, const CallMsg& call,
                                   const BlockArg& number) {
  return CallHex<Bytes>(*rpc_, backoff_, context, "eth_call", call, ToBlockNumArg(number));
}

Result<Bytes> Client::CallContractAtHash(const Context& context, const CallMsg& call,
                                         const Hash& block) {
  return CallHex<Bytes>(*rpc_, backoff_, context, "eth_call", call, AtHash(block));
}

// The overrides go in as a third argument, after the block. They change the state for this one
// call, and nothing is kept.
Result<Bytes> Client::CallContract(const Context& context, const CallMsg& call,
                                   const BlockArg& number, const StateOverrides& overrides) {
  return CallHex<Bytes>(*rpc_, backoff_, context, "eth_call", call, ToBlockNumArg(number),
                        overrides);
}

Result<Bytes> Client::CallContractAtHash(const Context& context, const CallMsg& call,
                                         const Hash& block, const StateOverrides& overrides) {
  return CallHex<Bytes>(*rpc_, backoff_, context, "eth_call", call, AtHash(block), overrides);
}

Result<Bytes> Client::PendingCallContract(const Context& context, const CallMsg& call) {
  return CallHex<Bytes>(*rpc_, backoff_, context, "eth_call", call, kPending);
}

// Names no block, so the node estimates on its own default; `EstimateGasAtHash` fixes the state.
Result<uint64_t> Client::EstimateGas(const Context& context, const CallMsg& call) {
  return CallHex<uint64_t>(*rpc_, backoff_, context, "eth_estimateGas", call);
}

Result<uint64_t> Client::EstimateGasAtHash(const Context& context, const CallMsg& call,
                                           const Hash& block) {
  return CallHex<uint64_t>(*rpc_, backoff_, context, "eth_estimateGas", call, AtHash(block));
}

Result<std::vector<SimulatedBlock>> Client::SimulateV1(
    const Context& context, const std::vector<SimulatedBlockCalls>& blocks) {
  struct Request {
    // Only a reference: the request is a temporary that lives until `Read` returns, tries
    // included, so the blocks needn't be copied.
    const std::vector<SimulatedBlockCalls>& Blocks;
    void MarshalJSON(json::Writer& writer) const {
      writer.BeginObject();
      json::Encode(writer.Key("blockStateCalls"), Blocks);
      // Has the node apply the checks of real transactions, such as nonce and balance, which a
      // plain `eth_call` relaxes.
      writer.Key("validation").WriteBool(true);
      writer.EndObject();
    }
  };
  // The simulated blocks build on the latest block.
  return Read<std::vector<SimulatedBlock>>(*rpc_, backoff_, context, "eth_simulateV1",
                                           Request{blocks}, ToBlockNumArg(kLatest));
}

// Has the node run a mined transaction again under its built-in `callTracer`, which reports the
// nested calls as a tree. This changes nothing on the chain, so it may be repeated like other
// reads.
Result<ReplayedCall> Client::ReplayTransaction(const Context& context, const Hash& tx) {
  struct Tracer {
    void MarshalJSON(json::Writer& writer) const {
      writer.BeginObject();
      writer.Key("tracer").WriteString("callTracer");
      writer.EndObject();
    }
  };
  return Read<ReplayedCall>(*rpc_, backoff_, context, "debug_traceTransaction", tx, Tracer{});
}

Result<BigInt> Client::SuggestGasPrice(const Context& context) {
  return CallHex<BigInt>(*rpc_, backoff_, context, "eth_gasPrice");
}

Result<BigInt> Client::SuggestGasTipCap(const Context& context) {
  return CallHex<BigInt>(*rpc_, backoff_, context, "eth_maxPriorityFeePerGas");
}

Result<FeeHistory> Client::FeeHistory(const Context& context, uint64_t block_count,
                                      const BlockArg& last,
                                      const std::vector<double>& reward_percentiles) {
  // The count goes out as a hex quantity, but the percentiles as plain JSON numbers.
  return Read<eth::FeeHistory>(*rpc_, backoff_, context, "eth_feeHistory", HexUint64{block_count},
                               ToBlockNumArg(last), reward_percentiles);
}

Result<std::vector<chain::Log>> Client::FilterLogs(const Context& context,
                                                   const FilterQuery& query) {
  // Not a `LookUp`: a query that matches nothing gives an empty list, not `NotFound`.
  return Read<std::vector<chain::Log>>(*rpc_, backoff_, context, "eth_getLogs", query);
}

Result<Client::Subscription> Client::SubscribeFilterLogs(const Context& context,
                                                         const FilterQuery& query,
                                                         Channel<chain::Log>& logs) {
  // Doesn't pass through `Read`, so `backoff_` plays no part in opening a subscription. The same
  // holds for `SubscribeNewHead`.
  return rpc_->EthSubscribe(context, logs, "logs", query);
}

Result<Client::Subscription> Client::SubscribeNewHead(const Context& context,
                                                      Channel<chain::Header>& heads) {
  return rpc_->EthSubscribe(context, heads, "newHeads");
}

Result<cv::Hash> Client::BlockHashAt(const Context& context, uint64_t number) {
  // An unsigned number never becomes negative as a `BigInt`, so it can't be taken for a tag such
  // as `kLatest`.
  const ReportedHeader block = CV_TRY(ReportedHeaderByNumber(context, BigInt(number)));
  // Without this test, the hash of another block could pass for that of `number`. It lies outside
  // the retries, so a mismatch goes straight to the caller.
  if (block.Header.Number != number) {
    return Errorf("the node answered a read of block {} with block {}", number,
                  block.Header.Number);
  }
  // Prefers the hash the node reported, and computes one from the decoded header only if the
  // answer had none.
  return block.Hash ? *block.Hash : block.Header.Hash();
}

}  // namespace cv::eth
