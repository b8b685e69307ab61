#pragma once

#include <any>

#include "chain/derive_sha.h"
#include "chain/header.h"
#include "chain/receipt.h"
#include "chain/request.h"
#include "chain/transaction.h"
#include "chain/withdrawal.h"

namespace cv::chain {

/// All of a block but its header. The last two lists are absent before their upgrades.
struct Body {
  chain::Transactions Transactions;
  std::vector<Header> Uncles;
  std::optional<chain::Withdrawals> Withdrawals;
  std::optional<chain::Requests> Requests;
};

CV_RECORD(Body, CV_FIELD(Transactions), CV_FIELD(Uncles), CV_FIELD(Withdrawals).RLPOptional(),
          CV_FIELD(Requests).RLPOptional());

/// What lets a node without state execute a verkle block. Blocks only carry it.
struct ExecutionWitness {
  json::Value StateDiff;
  json::Value VerkleProof;
};

CV_RECORD(ExecutionWitness, CV_CAMEL_FIELD(StateDiff), CV_CAMEL_FIELD(VerkleProof));

/// An immutable header and body. Copies are cheap, and threads may read them at once.
class Block {
 public:
  /// Takes the header as it is; `NewBlock` makes it fit the body.
  explicit Block(chain::Header header = {}, chain::Body body = {},
                 std::optional<chain::ExecutionWitness> witness = {});

  const chain::Header& Header() const;
  const chain::Body& Body() const;
  const std::optional<chain::ExecutionWitness>& ExecutionWitness() const;

  const chain::Transactions& Transactions() const { return Body().Transactions; }
  const std::vector<chain::Header>& Uncles() const { return Body().Uncles; }
  const std::optional<chain::Withdrawals>& Withdrawals() const { return Body().Withdrawals; }
  const std::optional<chain::Requests>& Requests() const { return Body().Requests; }

  /// The first transaction with this hash.
  std::optional<chain::Transaction> Transaction(const cv::Hash& hash) const;

  uint64_t NumberU64() const { return Header().Number.Uint64(); }
  Status SanityCheck() const { return Header().SanityCheck(); }

  // The header's hash and the size of the block's RLP, each computed once.
  Result<cv::Hash> Hash() const;
  Result<uint64_t> Size() const;

  // Each gives a new block with one part replaced.
  Block WithSeal(chain::Header header) const;
  Block WithBody(chain::Body body) const;
  Block WithWitness(std::optional<chain::ExecutionWitness> witness) const;

  Status EncodeRLP(rlp::EncoderBuffer& out) const;
  Status DecodeRLP(rlp::Stream& stream);

  // For whoever got the block from a peer to fill in.
  std::chrono::system_clock::time_point ReceivedAt;
  std::any ReceivedFrom;

 private:
  struct Shared;

  std::shared_ptr<Shared> shared_;
};

/// A block whose header commits to `body` and `receipts`, whatever roots it held. Its bloom is
/// replaced only if there are receipts.
Result<Block> NewBlock(Header header, Body body, const Receipts& receipts, TrieHasher& hasher);

inline Block NewBlockWithHeader(Header header) { return Block(std::move(header)); }

Result<Hash> CalcUncleHash(const std::vector<Header>& uncles);

}  // namespace cv::chain
