/*
 * Builds, encodes and decodes blocks. The content sits in one shared object that copies of a block
 * point to; once it is filled, just its two caches change. A changed block is therefore a new
 * object with empty caches, and decoding swaps in a new object instead of touching the one that
 * copies may still hold.
 */
#include "chain/block.h"

#include "chain/cached.h"
#include "chain/hashes.h"
#include "chain/rlp_hash.h"
#include "codec/rlp/decode.h"

namespace cv::chain {
namespace {

struct BlockRLP : Body {
  chain::Header Header;
};

// A block's RLP is the header followed by the body's lists. The witness is left out, so it doesn't
// survive encoding.
CV_RECORD(BlockRLP, CV_FIELD(Header), CV_GROUP(Body));

Result<Hash> RootOf(const DerivableList auto& list, TrieHasher& hasher) {
  return list.empty() ? EmptyRootHash : DeriveSha(list, hasher);
}

// Absent stays absent, while a present but empty list gets the empty root, so the header tells the
// two apart.
template <DerivableList List>
Result<std::optional<Hash>> RootOf(const std::optional<List>& list, TrieHasher& hasher) {
  if (!list) {
    return std::optional<Hash>();
  }
  return std::optional(CV_TRY(RootOf(*list, hasher)));
}

}  // namespace

struct Block::Shared {
  BlockRLP Content;
  std::optional<chain::ExecutionWitness> Witness;
  Cached<cv::Hash> Hash;
  Cached<uint64_t> Size;
};

Block::Block(chain::Header header, chain::Body body, std::optional<chain::ExecutionWitness> witness)
    : shared_(std::make_shared<Shared>()) {
  shared_->Content = {std::move(body), std::move(header)};
  shared_->Witness = std::move(witness);
}

const Header& Block::Header() const { return shared_->Content.Header; }

const Body& Block::Body() const { return shared_->Content; }

const std::optional<ExecutionWitness>& Block::ExecutionWitness() const { return shared_->Witness; }

std::optional<Transaction> Block::Transaction(const cv::Hash& hash) const {
  for (const chain::Transaction& tx : Transactions()) {
    // A transaction that fails to hash is passed over.
    if (const Result<cv::Hash> own = tx.Hash(); own && *own == hash) {
      return tx;
    }
  }
  return std::nullopt;
}

Result<Hash> Block::Hash() const {
  return shared_->Hash.LoadOr([&] { return Header().Hash(); });
}

Result<uint64_t> Block::Size() const {
  return shared_->Size.LoadOr([&]() -> Result<uint64_t> {
    rlp::EncoderBuffer buffer;
    CV_TRY(EncodeRLP(buffer));
    return buffer.Size();
  });
}

Block Block::WithSeal(chain::Header header) const {
  return Block(std::move(header), Body(), ExecutionWitness());
}

// The header keeps its old roots, even if the new body does not match them.
Block Block::WithBody(chain::Body body) const {
  return Block(Header(), std::move(body), ExecutionWitness());
}

Block Block::WithWitness(std::optional<chain::ExecutionWitness> witness) const {
  return Block(Header(), Body(), std::move(witness));
}

Status Block::EncodeRLP(rlp::EncoderBuffer& out) const {
  return rlp::Encode(out, shared_->Content);
}

Status Block::DecodeRLP(rlp::Stream& stream) {
  // Must be read before the fields are, as decoding moves the stream on. It yields the size for
  // the cache without encoding the block again.
  const uint64_t content_size = CV_TRY(stream.Kind()).Size;
  auto decoded = std::make_shared<Shared>();
  CV_TRY(rlp::DecodeFields(stream, decoded->Content));

  decoded->Size.Store(rlp::ListSize(content_size));
  shared_ = std::move(decoded);
  return {};
}

Result<Block> NewBlock(Header header, Body body, const Receipts& receipts, TrieHasher& hasher) {
  header.TxHash = CV_TRY(RootOf(body.Transactions, hasher));
  header.ReceiptHash = CV_TRY(RootOf(receipts, hasher));
  if (!receipts.empty()) {
    header.Bloom = CreateBloom(receipts);
  }
  header.UncleHash = CV_TRY(CalcUncleHash(body.Uncles));
  // This also clears a root that the given header held if the body has no such list.
  header.WithdrawalsHash = CV_TRY(RootOf(body.Withdrawals, hasher));
  header.RequestsHash = CV_TRY(RootOf(body.Requests, hasher));
  return Block(std::move(header), std::move(body));
}

Result<Hash> CalcUncleHash(const std::vector<Header>& uncles) { return RLPHash(uncles); }

}  // namespace cv::chain
