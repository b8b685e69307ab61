#pragma once

#include "base/address.h"
#include "chain/state_account.h"
#include "trie/trie.h"

namespace cv::trie {

/// The trie of all accounts, or of one account's storage: a `Trie` over the Keccak-256 hashes of
/// the caller's keys. It remembers the keys that it wrote, and on commit hands them to the
/// database if that is a `PreimageStore`.
class StateTrie {
 public:
  /// `db` must outlive the trie, its copies and its iterators.
  static Result<StateTrie> Open(const ID& id, NodeDatabase& db);

  StateTrie(StateTrie&&) = default;
  StateTrie& operator=(StateTrie&&) = default;

  /// An independent trie over the same database. It knows the keys written so far and records
  /// them, as this one would, when it is committed.
  StateTrie Copy() const { return {trie_, preimages_, written_keys_}; }

  Result<std::optional<chain::StateAccount>> GetAccount(const Address& address);
  Result<std::optional<chain::StateAccount>> GetAccountByHash(const cv::Hash& address_hash);
  Status UpdateAccount(const Address& address, const chain::StateAccount& account,
                       size_t code_length = 0);
  Status DeleteAccount(const Address& address) { return Delete(address); }

  /// Empty for an absent slot. The view is valid until the trie is next written to or hashed.
  Result<ByteView> GetStorage(const Address& address, ByteView key);

  /// Stores even an empty value.
  Status UpdateStorage(const Address& address, ByteView key, ByteView value);
  Status DeleteStorage(const Address&, ByteView key) { return Delete(key); }

  /// Code lives outside this kind of trie.
  Status UpdateContractCode(const Address&, const cv::Hash&, ByteView) { return {}; }

  /// The key whose hash is `hashed_key`; empty if it is not known.
  Bytes GetKey(ByteView hashed_key) const;

  // As those of `Trie`, with the key hashed and the value as it is stored.
  ByteView MustGet(ByteView key);
  void MustUpdate(ByteView key, ByteView value);
  void MustDelete(ByteView key);

  // As those of `Trie`: their keys and paths are hashed ones.
  Result<NodeLookup> GetNode(ByteView compact_path) { return trie_.GetNode(compact_path); }
  Result<trie::NodeIterator> NodeIterator(ByteView start = {}) { return trie_.NodeIterator(start); }
  auto MustNodeIterator(ByteView start = {}) { return trie_.MustNodeIterator(start); }
  Status Prove(ByteView key, storage::KeyValueWriter& proof) { return trie_.Prove(key, proof); }
  WitnessNodes Witness() const { return trie_.Witness(); }
  cv::Hash Hash() { return trie_.Hash(); }
  CommitResult Commit(bool collect_leaf);

  bool IsVerkle() const { return false; }

 private:
  StateTrie(Trie trie, PreimageStore* preimages, storage::Preimages written_keys = {})
      : trie_(std::move(trie)), preimages_(preimages), written_keys_(std::move(written_keys)) {}

  Status Update(ByteView key, ByteView value);
  Status Delete(ByteView key);

  Trie trie_;
  PreimageStore* preimages_;
  storage::Preimages written_keys_;  ///< Since the last commit, and not deleted again.
};

}  // namespace cv::trie
