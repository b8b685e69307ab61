#pragma once

#include "base/address.h"
#include "chain/state_account.h"
#include "chain/verkle/keys.h"
#include "trie/trie.h"
#include "trie/verkle/tree/proof.h"

namespace cv::trie {

inline constexpr FixedError ErrNotImplemented{"not implemented"};

/// A whole state in one verkle tree: accounts, their storage and their code. Deleting writes
/// zeros, so a leaf that was deleted commits differently from one that never was.
class VerkleTrie {
 public:
  /// `db` and `points` must outlive the trie and its copies.
  static Result<VerkleTrie> Open(const cv::Hash& root, const NodeDatabase& db,
                                 chain::verkle::PointCache& points);

  VerkleTrie Copy() const { return *this; }

  /// The account's `Root` is zero, as it has no storage trie.
  Result<std::optional<chain::StateAccount>> GetAccount(const Address& address);

  /// The balance must be below 2^128.
  Status UpdateAccount(const Address& address, const chain::StateAccount& account,
                       size_t code_length);

  /// Zeroes the account's header, which includes its first slots and the start of its code.
  Status DeleteAccount(const Address& address);

  /// Removes the header and the code of a new account outright. Slots outside the header stay.
  Status RollBackAccount(const Address& address);

  /// Without leading zeros; empty for an absent slot.
  Result<Bytes> GetStorage(const Address& address, ByteView key);

  /// Of a longer value, the first 32 bytes are stored.
  Status UpdateStorage(const Address& address, ByteView key, ByteView value);
  Status DeleteStorage(const Address& address, ByteView key);

  /// Stores the chunks alone: the hash and the size are `UpdateAccount`'s to write.
  Status UpdateContractCode(const Address& address, const cv::Hash&, ByteView code);

  cv::Hash Hash() { return tree_.Commitment().Encode(); }

  /// The trie stays usable. Its nodes have no hashes, and no leaves are collected.
  CommitResult Commit(bool collect_leaf);

  /// Proves tree keys, and tells their values in `post`, if it is given, where they differ.
  Result<verkle::ProvenState> Proof(VerkleTrie* post, std::span<const cv::Hash> keys,
                                    const verkle::NodeResolver& resolve);

  /// Reads the nodes of the state that the trie was opened at.
  const verkle::NodeResolver& FlatdbNodeResolver() const { return resolve_; }

  std::string ToDot() { return tree_.ToDot(); }
  Bytes GetKey(ByteView key) const { return CopyBytes(key); }
  bool IsVerkle() const { return true; }

  // These are for Merkle-Patricia tries.
  Result<trie::NodeIterator> NodeIterator(ByteView) { return ErrNotImplemented; }
  Status Prove(ByteView, storage::KeyValueWriter&) { return ErrNotImplemented; }
  Result<WitnessNodes> Witness() const { return ErrNotImplemented; }

 private:
  VerkleTrie(verkle::NodeResolver resolve, chain::verkle::PointCache& points)
      : resolve_(std::move(resolve)), points_(&points) {}

  cv::Hash SlotKey(const Address& address, ByteView key) const;

  verkle::Tree tree_;
  verkle::NodeResolver resolve_;
  chain::verkle::PointCache* points_;
};

}  // namespace cv::trie
