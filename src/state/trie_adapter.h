/*
 * Holds a concrete trie by value and forwards the virtual `Trie` calls to it, so that callers need
 * not know its kind. Arguments and results pass through as they are, except for storage values:
 * the interface deals in whole hashes, the wrapped trie in byte strings. `UpdateStorage` and
 * `GetStorage` convert between the two and have to stay in step.
 */
#pragma once

#include "state/trie.h"

namespace cv::state {

/// Presents one of the trie library's kinds of trie, such as `trie::StateTrie`, as a `Trie`.
template <class Kind>
class TrieAdapter final : public Trie {
 public:
  explicit TrieAdapter(Kind trie) : trie_(std::move(trie)) {}

  // The copy gets an adapter of its own around `trie_.Copy()`, so what the two tries still share
  // is decided by `Kind`.
  std::shared_ptr<Trie> Copy() const override {
    return std::make_shared<TrieAdapter>(trie_.Copy());
  }
  bool IsVerkle() const override { return trie_.IsVerkle(); }

  Result<std::optional<chain::StateAccount>> GetAccount(const Address& address) override {
    return trie_.GetAccount(address);
  }

  Status UpdateAccount(const Address& address, const chain::StateAccount& account,
                       size_t code_length) override {
    return trie_.UpdateAccount(address, account, code_length);
  }

  Status UpdateContractCode(const Address& address, const cv::Hash& hash, ByteView code) override {
    return trie_.UpdateContractCode(address, hash, code);
  }

  Status DeleteAccount(const Address& address) override { return trie_.DeleteAccount(address); }

  Result<cv::Hash> GetStorage(const Address& address, const cv::Hash& key) override {
    // A failed read leaves through `CV_TRY` before the conversion, so an error is not mistaken for
    // a zero slot.
    return BytesToHash(CV_TRY(trie_.GetStorage(address, key)));
  }

  Status UpdateStorage(const Address& address, const cv::Hash& key,
                       const cv::Hash& value) override {
    // Only the significant bytes are handed on: a hash that ends in 01 00, with zeroes before it,
    // becomes those two bytes.
    return trie_.UpdateStorage(address, key, TrimLeftZeroes(value));
  }

  Status DeleteStorage(const Address& address, const cv::Hash& key) override {
    return trie_.DeleteStorage(address, key);
  }

  Bytes GetKey(ByteView hashed_key) const override { return trie_.GetKey(hashed_key); }

  Result<trie::NodeIterator> NodeIterator(ByteView start) override {
    return trie_.NodeIterator(start);
  }

  Status Prove(ByteView key, storage::KeyValueWriter& proof) override {
    return trie_.Prove(key, proof);
  }

  Result<trie::WitnessNodes> Witness() const override { return trie_.Witness(); }
  cv::Hash Hash() override { return trie_.Hash(); }
  trie::CommitResult Commit(bool collect_leaf) override { return trie_.Commit(collect_leaf); }

 private:
  // Owned by the adapter, having been moved in. `Kind` must offer every operation forwarded above,
  // even those a caller never uses, since they are virtual.
  Kind trie_;
};

}  // namespace cv::state
