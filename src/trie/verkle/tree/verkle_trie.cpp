/*
 * Maintains accounts, storage slots and code chunks as leaves of a single verkle tree. The methods
 * derive tree keys from an address with the help of the point cache, then read or write through
 * the tree with the resolver that Open binds; Proof is handed another for its own tree. An
 * account's basic data and code hash share the header stem, so one lookup or insertion serves
 * both. Changes stay in memory until Commit collects them.
 */
#include "trie/verkle/tree/verkle_trie.h"

#include "trie/trie_reader.h"

namespace cv::trie {
namespace {

using chain::verkle::BasicDataLeafKey;
using chain::verkle::CodeHashLeafKey;
using chain::verkle::kLeavesPerStem;

/// The code size is handled as four bytes, the first of them reserved.
constexpr size_t kCodeSizeWordOffset = chain::verkle::BasicDataCodeSizeOffset - 1;

Result<Hash> BasicData(const chain::StateAccount& account, size_t code_length) {
  if (account.Balance.ByteLen() > HashLength - chain::verkle::BasicDataBalanceOffset) {
    return Error("balance too large");
  }
  // The balance takes the low end of the big-endian word. The check above keeps it out of the
  // bytes where the code size and the nonce are written next.
  Hash data = U256ToHash(account.Balance);
  StoreBigEndian(&data[kCodeSizeWordOffset], static_cast<uint32_t>(code_length));
  StoreBigEndian(&data[chain::verkle::BasicDataNonceOffset], account.Nonce);
  return data;
}

std::optional<chain::StateAccount> AccountIn(const verkle::StemNode& header) {
  const std::optional<Hash> data = header.Get(BasicDataLeafKey);
  const Hash code_hash = header.Get(CodeHashLeafKey).value_or(Hash());
  // DeleteAccount leaves zeros rather than nothing, so two zero words mean a deleted account. One
  // with no balance, nonce or code still exists if its code hash is not zero.
  const bool deleted = data == Hash() && code_hash.IsZero();
  if (!data || deleted) {
    return std::nullopt;
  }
  return chain::StateAccount{
      .Nonce = LoadBigEndian<uint64_t>(&(*data)[chain::verkle::BasicDataNonceOffset]),
      .Balance = U256::FromBytes(ByteView(*data).subspan(chain::verkle::BasicDataBalanceOffset)),
      .Root = {},
      .CodeHash = code_hash};
}

}  // namespace

Result<VerkleTrie> VerkleTrie::Open(const cv::Hash& root, const NodeDatabase& db,
                                    chain::verkle::PointCache& points) {
  const TrieReader reader = CV_TRY(TrieReader::Open(root, /*owner=*/{}, db));
  // The resolver holds its own copy of the reader, so it can outlive this call.
  VerkleTrie trie([reader](ByteView path) { return reader.Node(path, /*hash=*/{}); }, points);
  // For either empty root the tree stays the default one, and no root node is read.
  if (root != chain::EmptyVerkleHash && root != chain::EmptyRootHash) {
    trie.tree_ = CV_TRY(verkle::Tree::Open(root, trie.resolve_));
  }
  return trie;
}

Result<std::optional<chain::StateAccount>> VerkleTrie::GetAccount(const Address& address) {
  const verkle::StemNode* header = CV_TRY(tree_.GetStem(points_->GetStem(address), resolve_),
                                          "GetAccount ({:x}) error", address);
  return header != nullptr ? AccountIn(*header) : std::nullopt;
}

Status VerkleTrie::UpdateAccount(const Address& address, const chain::StateAccount& account,
                                 size_t code_length) {
  // The size shares a word with the nonce and the balance and is rewritten with them, so the
  // caller must pass the current code length even if the code is unchanged.
  const cv::Hash data = CV_TRY(BasicData(account, code_length));
  const verkle::Leaves leaves = {{BasicDataLeafKey, data}, {CodeHashLeafKey, account.CodeHash}};
  CV_TRY(tree_.InsertAtStem(points_->GetStem(address), leaves, resolve_),
         "UpdateAccount ({:x}) error", address);
  return {};
}

Status VerkleTrie::DeleteAccount(const Address& address) {
  // InsertAtStem keeps leaves that it is not given, so each suffix needs an explicit zero. A
  // header that was absent is created, full of zeros.
  verkle::Leaves zeros;
  for (size_t suffix = 0; suffix < kLeavesPerStem; ++suffix) {
    zeros[suffix] = {};
  }
  CV_TRY(tree_.InsertAtStem(points_->GetStem(address), zeros, resolve_),
         "DeleteAccount ({:x}) error", address);
  return {};
}

Status VerkleTrie::RollBackAccount(const Address& address) {
  const verkle::Point point = points_->Get(address);
  const cv::Hash data_key = chain::verkle::BasicDataKeyWithEvaluatedAddress(point);
  // The code size must be read before the header goes, as it alone tells how many code stems to
  // remove.
  const std::optional<cv::Hash> data =
      CV_TRY(tree_.Get(data_key, resolve_), "rollback: error finding code size");
  if (!data) {
    return Error("rollback: basic data is not existent");
  }
  CV_TRY(tree_.DeleteStem(verkle::StemOf(data_key), resolve_), "error rolling back account header");

  const size_t code_size = LoadBigEndian<uint32_t>(&(*data)[kCodeSizeWordOffset]);
  // Starts at the first chunk that does not fit in the header and goes on by a stem at a time.
  // With 256 leaves to a stem, code from leaf 128 and 31 bytes to a chunk, the header holds 128 *
  // 31 = 3968 bytes: code of that size needs no round, one byte more needs one.
  for (size_t chunk = kLeavesPerStem - chain::verkle::kCodeOffset;
       chunk * chain::verkle::kCodeBytesPerChunk < code_size; chunk += kLeavesPerStem) {
    const cv::Hash key = chain::verkle::CodeChunkKeyWithEvaluatedAddress(point, chunk);
    CV_TRY(tree_.DeleteStem(verkle::StemOf(key), resolve_),
           "error deleting code chunk stem (addr={:x}, offset={}) error", address, chunk);
  }
  return {};
}

cv::Hash VerkleTrie::SlotKey(const Address& address, ByteView key) const {
  return chain::verkle::StorageSlotKeyWithEvaluatedAddress(points_->Get(address), key);
}

Result<Bytes> VerkleTrie::GetStorage(const Address& address, ByteView key) {
  // An absent slot and one that was zeroed read alike, as empty bytes.
  const cv::Hash value = CV_TRY(tree_.Get(SlotKey(address, key), resolve_)).value_or(cv::Hash());
  return CopyBytes(TrimLeftZeroes(value));
}

Status VerkleTrie::UpdateStorage(const Address& address, ByteView key, ByteView value) {
  // The minimum keeps `first` within a short value.
  const cv::Hash leaf = BytesToHash(value.first(std::min(value.size(), HashLength)));
  return tree_.Insert(SlotKey(address, key), leaf, resolve_);
}

Status VerkleTrie::DeleteStorage(const Address& address, ByteView key) {
  return UpdateStorage(address, key, {});
}

Status VerkleTrie::UpdateContractCode(const Address& address, const cv::Hash&, ByteView code) {
  // Chunks are grouped by tree index, so that each stem is searched for and marked once, not once
  // per chunk.
  std::map<U256, verkle::Leaves> by_tree_index;
  for (uint64_t number = 0; const cv::Hash& chunk : chain::verkle::ChunkifyCode(code)) {
    const chain::verkle::LeafPosition position = chain::verkle::CodeChunkIndex(number++);
    by_tree_index[position.TreeIndex][position.SubIndex] = chunk;
  }

  for (const auto& [tree_index, leaves] : by_tree_index) {
    // Only the stem of this key is used, so the position needs no sub-index.
    const cv::Hash key = chain::verkle::GetTreeKeyWithEvaluatedAddress(
        points_->Get(address), chain::verkle::LeafPosition{tree_index});
    CV_TRY(tree_.InsertAtStem(verkle::StemOf(key), leaves, resolve_),
           "UpdateContractCode (addr={:x}) error", address);
  }
  return {};
}

CommitResult VerkleTrie::Commit(bool /*collect_leaf*/) {
  NodeSet nodes(/*owner=*/{});
  for (const auto& [path, encoded] : tree_.TakeChanges()) {
    // A path that lost its node comes with empty bytes and is passed on like the others.
    nodes.AddNode(path, {.Blob = Blob(encoded)});
  }
  // Inside the class, `Hash` names the method and hides the type, so this is the tree's current
  // root and not a zero hash.
  return {Hash(), std::move(nodes)};
}

Result<verkle::ProvenState> VerkleTrie::Proof(VerkleTrie* post, std::span<const cv::Hash> keys,
                                              const verkle::NodeResolver& resolve) {
  verkle::ProvenState proven = CV_TRY(verkle::Prove(tree_, keys, resolve));
  if (post == nullptr) {
    return proven;
  }

  for (const cv::Hash& key : keys) {
    verkle::SuffixStateDiff& values = proven.Diff[verkle::StemOf(key)][verkle::SuffixOf(key)];
    // The later tree reads through its own resolver, since its stored nodes may belong to another
    // state.
    const std::optional<cv::Hash> later = CV_TRY(post->tree_.Get(key, post->resolve_));
    if (later != values.CurrentValue) {
      // A value that is gone from the later tree is told as zero, because an unset NewValue means
      // no difference.
      values.NewValue = later.value_or(cv::Hash());
    }
  }
  return proven;
}

}  // namespace cv::trie
