// The look-ups of blocks and of what is in them.

#include <algorithm>

#include "chain/hashes.h"
#include "chain/signer.h"
#include "net/eth/calls.h"
#include "net/eth/client.h"

namespace cv::eth {
namespace {

/// Stands in for a signer, so that a transaction remembers the sender that a node reported for it.
class SenderFromServer final : public chain::Signer {
 public:
  SenderFromServer(const Address& sender, const cv::Hash& block) : sender_(sender), block_(block) {}

  // Compares the block alone and leaves the sender out. `TransactionSender` relies on this: it
  // asks with an empty address, and must still match the signer that `RememberSender` left for the
  // same block.
  bool Equal(const Signer& other) const override {
    const auto* same = dynamic_cast<const SenderFromServer*>(&other);
    return same != nullptr && same->block_ == block_;
  }

  // The empty address marks a signer that only asks. Its error tells `TransactionSender` that
  // nothing was remembered, so that it turns to the node.
  Result<Address> Sender(const chain::Transaction&) const override {
    return sender_ == Address() ? Error("sender not cached") : Result<Address>(sender_);
  }

  std::optional<BigInt> ChainID() const override { CannotSign(); }
  Result<cv::Hash> Hash(const chain::Transaction&) const override { CannotSign(); }
  Result<chain::TxSignature> SignatureValues(const chain::Transaction&, ByteView) const override {
    CannotSign();
  }

 private:
  // As this never returns, the overrides that call it need no value to give back.
  [[noreturn]] static void CannotSign() { Panic("can't sign with senderFromServer"); }

  Address sender_;
  cv::Hash block_;
};

/// What a node says of a transaction beside its content.
struct Inclusion {
  // Empty for a transaction that is in no block yet; `ReadTransaction` takes pending from this.
  std::optional<std::string> BlockNumber;
  std::optional<Hash> BlockHash;
  std::optional<Address> From;
};

CV_RECORD(Inclusion, CV_CAMEL_FIELD(BlockNumber), CV_CAMEL_FIELD(BlockHash), CV_CAMEL_FIELD(From));

// Fills itself from one JSON object in two passes: the transaction's content goes to `Tx`, and
// what the node says about its place and sender goes to the `Inclusion` base.
struct RPCTransaction : Inclusion {
  chain::Transaction Tx;

  Status UnmarshalJSON(const json::Value& value) {
    CV_TRY(Tx.UnmarshalJSON(value));
    return json::DecodeFields<Inclusion>(value, *this);
  }

  // Called for its effect on `Tx`, so the result is dropped. Without a reported sender nothing is
  // remembered, and a later `TransactionSender` has to ask the node.
  void RememberSender(const Hash& block) const {
    if (From) {
      (void)chain::Sender(std::make_shared<SenderFromServer>(*From, block), Tx);
    }
  }
};

// The parts of a block's answer that lie beside the header's own fields. `Hash` is the one the
// node reported, and it serves to fetch uncles and to mark remembered senders.
struct RPCBlock {
  cv::Hash Hash;
  std::vector<RPCTransaction> Transactions;
  std::vector<cv::Hash> Uncles;
  std::optional<chain::Withdrawals> Withdrawals;
  std::optional<chain::Requests> Requests;
};

CV_RECORD(RPCBlock, CV_CAMEL_FIELD(Hash).SkipNull(), CV_CAMEL_FIELD(Transactions),
          CV_CAMEL_FIELD(Uncles), CV_CAMEL_FIELD(Withdrawals), CV_CAMEL_FIELD(Requests));

// Holds a list against what the header's hash says of it, by emptiness alone. If the header says
// empty and one uncle came, the flags are true and false, and the text reads "server returned
// non-empty uncle list but block header indicates no uncles".
Status CheckList(std::string_view item, bool header_says_empty, bool is_empty) {
  if (header_says_empty == is_empty) {
    return {};
  }
  return Errorf("server returned {} {} list but block header indicates {}{}s",
                is_empty ? "empty" : "non-empty", item, is_empty ? "" : "no ", item);
}

// A block names its uncles only by hash, so their headers are fetched by position, all in one
// batch. One that fails, is null or can't be decoded fails the whole list.
Result<std::vector<chain::Header>> FetchUncles(rpc::Client& node, const Context& context,
                                               const RPCBlock& block) {
  std::vector<rpc::BatchElem> calls;
  calls.reserve(block.Uncles.size());
  for (uint64_t index = 0; index < block.Uncles.size(); ++index) {
    rpc::Params args = CV_TRY(rpc::MakeParams(block.Hash, HexUint64{index}));
    calls.push_back({.Method = "eth_getUncleByBlockHashAndIndex", .Args = std::move(args)});
  }
  // Most blocks need no second request, so an empty batch isn't sent.
  if (!calls.empty()) {
    CV_TRY(node.BatchCall(context, calls));
  }

  std::vector<chain::Header> uncles;
  for (const rpc::BatchElem& call : calls) {
    const json::Value uncle = CV_TRY(call.Result);
    if (uncle.IsNull()) {
      // Each earlier call has added one header, so the size is the index of this one: a null for
      // the second uncle is reported as uncle 1.
      return Errorf("got null header for uncle {} of block {}", uncles.size(),
                    Bytes2Hex(block.Hash));
    }
    uncles.push_back(CV_TRY(json::Decode<chain::Header>(uncle)));
  }
  return uncles;
}

// Decodes the same object twice, once as a header and once for the hash and the lists. The lists
// are checked before `FetchUncles`, so that an answer at odds with itself costs no further
// request.
Result<chain::Block> ReadBlock(rpc::Client& node, const Context& context,
                               const json::Value& value) {
  auto header = CV_TRY(json::Decode<chain::Header>(value));
  const auto block = CV_TRY(json::Decode<RPCBlock>(value));
  CV_TRY(CheckList("uncle", header.UncleHash == chain::EmptyUncleHash, block.Uncles.empty()));
  CV_TRY(
      CheckList("transaction", header.TxHash == chain::EmptyTxsHash, block.Transactions.empty()));

  // Both stay optional, which keeps a block without such a list distinct from one whose list is
  // empty.
  chain::Body body{.Withdrawals = block.Withdrawals, .Requests = block.Requests};
  body.Uncles = CV_TRY(FetchUncles(node, context, block));
  for (const RPCTransaction& reported : block.Transactions) {
    // Comes before the copy below, so that the copy is taken from a transaction whose sender is
    // already noted.
    reported.RememberSender(block.Hash);
    body.Transactions.push_back(reported.Tx);
  }
  return chain::Block(std::move(header), std::move(body));
}

Result<FoundTransaction> ReadTransaction(const json::Value& value) {
  // Deposits carry no signature, so they are exempt from the test for "r". The type is compared as
  // hex text because the value hasn't been decoded yet.
  const bool is_deposit = value["type"].Text() == hex::EncodeUint64(chain::DepositTxType);
  if (value.IsObject() && value["r"].IsNull() && !is_deposit) {
    return Error("server returned transaction without signature");
  }

  const auto reported = CV_TRY(json::Decode<RPCTransaction>(value));
  // A pending transaction has no block hash to file its sender under, so none is remembered.
  if (reported.BlockHash) {
    reported.RememberSender(*reported.BlockHash);
  }
  return FoundTransaction{.Tx = reported.Tx, .IsPending = !reported.BlockNumber};
}

constexpr std::string_view kBlockByNumber = "eth_getBlockByNumber";
constexpr std::string_view kBlockByHash = "eth_getBlockByHash";
constexpr std::string_view kTransactionInBlock = "eth_getTransactionByBlockHashAndIndex";

// The second parameter of a block's look-up.
constexpr bool kWithTransactions = true;
// With this a node lists transactions by hash only, which spares a header's reader their content.
constexpr bool kHeaderOnly = false;

/// Whether `block` answers a read of the block `asked` with its transactions: one of another block
/// than a number asked for, or one that names its transactions by their hashes alone, answers
/// another request, as a replica that lags or a cache that mixes up its requests gives. That is a
/// read that failed, which may be made again, and never the block.
Status AnswersReadOf(const BlockArg& asked, const json::Value& block) {
  // An absent or negative number has no height to compare: `ToBlockNumArg` turns it into the
  // argument the node gets. Asked for 100, an answer of 99 is broken; asked with no number, 99
  // passes.
  if (asked && asked->Sign() >= 0) {
    const auto number = CV_TRY((json::Decode<BigInt, HexForm>(block["number"])));
    if (number != *asked) {
      return ErrorFrom(rpc::BrokenAnswer{
          fmt::format("the node answered a read of block {} with block {}", *asked, number)});
    }
  }
  const json::Value txs = block["transactions"];
  // One string is enough to tell the short form. A block without transactions looks alike in both
  // forms and passes.
  for (size_t index = 0; index < txs.Size(); ++index) {
    if (txs.At(index).IsString()) {
      return ErrorFrom(rpc::BrokenAnswer{fmt::format(
          "the node answered a read of block {} with the hashes of its transactions alone",
          ToBlockNumArg(asked))});
    }
  }
  return {};
}

}  // namespace

// The checks and the uncles' fetch lie inside the repeated step, so a broken answer leads to a
// fresh read of the whole block. The inner look-up gets `kOneTry`, or its own tries would multiply
// with those of the outer loop.
Result<chain::Block> Client::BlockByNumber(const Context& context, const BlockArg& number) {
  return retry::WithBackoff(
      context, backoff_, TransientFailures(context), [&]() -> Result<chain::Block> {
        const json::Value block = CV_TRY(LookUp(*rpc_, kOneTry, context, kBlockByNumber,
                                                ToBlockNumArg(number), kWithTransactions));
        CV_TRY(AnswersReadOf(number, block));
        return ReadBlock(*rpc_, context, block);
      });
}

// Only the look-up is repeated; a failure while reading the uncles goes to the caller.
Result<chain::Block> Client::BlockByHash(const Context& context, const Hash& hash) {
  const json::Value block =
      CV_TRY(LookUp(*rpc_, backoff_, context, kBlockByHash, hash, kWithTransactions));
  return ReadBlock(*rpc_, context, block);
}

Result<chain::Header> Client::HeaderByNumber(const Context& context, const BlockArg& number) {
  return LookUp<chain::Header>(*rpc_, backoff_, context, kBlockByNumber, ToBlockNumArg(number),
                               kHeaderOnly);
}

// Reads plain JSON first, because the hash the node names isn't a part of `chain::Header` and
// would be lost by decoding straight to that. `BlockHashAt` builds on it.
Result<ReportedHeader> Client::ReportedHeaderByNumber(const Context& context,
                                                      const BlockArg& number) {
  const json::Value block =
      CV_TRY(LookUp(*rpc_, backoff_, context, kBlockByNumber, ToBlockNumArg(number), kHeaderOnly));
  const auto hash = CV_TRY(json::Decode<std::optional<Hash>>(block["hash"]));
  return ReportedHeader{CV_TRY(json::Decode<chain::Header>(block)), hash};
}

Result<chain::Header> Client::HeaderByHash(const Context& context, const Hash& hash) {
  return LookUp<chain::Header>(*rpc_, backoff_, context, kBlockByHash, hash, kHeaderOnly);
}

Result<chain::Receipts> Client::BlockReceipts(const Context& context,
                                              const chain::BlockNumberOrHash& block) {
  return LookUp<chain::Receipts>(*rpc_, backoff_, context, "eth_getBlockReceipts", block.String());
}

// Gives `answer` back if it belongs to `asked`. A failure passes through unchanged, so that the
// caller's judge still sees its kind.
Result<chain::Receipt> ReceiptOf(const Hash& asked, Result<chain::Receipt> answer) {
  if (!answer) {
    return answer;
  }
  // A log with an empty hash names no transaction, so it contradicts nothing.
  const auto of_another = [&](const Hash& named) { return named != asked && named != Hash(); };
  const auto other = std::ranges::find_if(answer->Logs, of_another, &chain::Log::TxHash);
  if (answer->TxHash != asked || other != answer->Logs.end()) {
    // `other` may be read only when the receipt's own hash matches: the condition above then
    // proves that a log was found.
    const Hash& named = answer->TxHash != asked ? answer->TxHash : other->TxHash;
    return ErrorFrom(rpc::BrokenAnswer{fmt::format(
        "the node answered a read of the receipt of transaction {} with one of transaction {}",
        asked, named)});
  }
  return answer;
}

Result<chain::Receipt> Client::TransactionReceipt(const Context& context, const Hash& hash) {
  // The node's own tries make a read of another transaction's receipt again as well.
  return retry::WithBackoff(context, backoff_, TransientFailures(context), [&] {
    return ReceiptOf(
        hash, LookUp<chain::Receipt>(*rpc_, kOneTry, context, "eth_getTransactionReceipt", hash));
  });
}

namespace {

/// `found`, the answer to a look-up of transaction `asked`, unless it is another transaction, as a
/// replica or a cache that mixes up its requests gives: that answers another question, so it is a
/// failed read, which may be made again, and never `asked`.
Result<json::Value> TransactionAnswer(const Hash& asked, Result<json::Value> found) {
  // Null is a proper answer, that the node doesn't know the transaction, and it's left to the
  // callers to interpret.
  if (!found || found->IsNull()) {
    return found;
  }
  const auto named = CV_TRY(json::Decode<std::optional<Hash>>((*found)["hash"]));
  // An answer that names no hash can't contradict the request, so it passes.
  if (named && *named != asked) {
    return ErrorFrom(rpc::BrokenAnswer{fmt::format(
        "the node answered a look-up of transaction {} with transaction {}", asked, *named)});
  }
  return found;
}

}  // namespace

Result<FoundTransaction> Client::TransactionByHash(const Context& context, const Hash& hash) {
  const json::Value found =
      CV_TRY(retry::WithBackoff(context, backoff_, TransientFailures(context), [&] {
        return TransactionAnswer(hash,
                                 Read(*rpc_, kOneTry, context, "eth_getTransactionByHash", hash));
      }));
  // Decided after the retries, so an unknown transaction isn't asked for again.
  if (found.IsNull()) {
    return NotFound;
  }
  return ReadTransaction(found);
}

// False means that the node answered null. A failed read stays an error, so a caller can tell
// "unknown" from "couldn't ask".
Result<bool> Client::KnowsTransaction(const Context& context, const Hash& hash) {
  // Only its presence counts, so a kind of transaction that we can't read is no failure.
  return !CV_TRY(retry::WithBackoff(context, backoff_, TransientFailures(context), [&] {
            return TransactionAnswer(
                hash, Read(*rpc_, kOneTry, context, "eth_getTransactionByHash", hash));
          })).IsNull();
}

Result<chain::Transaction> Client::TransactionInBlock(const Context& context, const Hash& block,
                                                      uint64_t index) {
  const json::Value tx =
      CV_TRY(LookUp(*rpc_, backoff_, context, kTransactionInBlock, block, HexUint64{index}));
  return CV_TRY(ReadTransaction(tx)).Tx;
}

Result<Address> Client::TransactionSender(const Context& context, const chain::Transaction& tx,
                                          const Hash& block, uint64_t index) {
  // Asks the transaction's memory first, which costs no request if the block came through
  // `ReadBlock` or `ReadTransaction`.
  if (auto cached = chain::Sender(std::make_shared<SenderFromServer>(Address(), block), tx)) {
    return cached;
  }

  // Uses `Read`, not `LookUp`, so that null isn't turned into `NotFound` here.
  const json::Value found =
      CV_TRY(Read(*rpc_, backoff_, context, kTransactionInBlock, block, HexUint64{index}));
  const auto hash = CV_TRY(json::Decode<std::optional<Hash>>(found["hash"]));
  // The node's hash must equal the one computed from `tx` before its "from" counts. A missing hash
  // is an empty optional and equals none, so it is refused too.
  if (hash != CV_TRY(tx.Hash())) {
    return Error("wrong inclusion block/index");
  }
  return json::Decode<Address>(found["from"]);
}

}  // namespace cv::eth
