/*
 * Puts a layer of key hashing and RLP over a Trie. Writes go to the trie under the key's
 * Keccak-256 hash, and the plain key is noted in `written_keys_`. GetKey searches those notes
 * before the preimage store, and Commit hands them to that store.
 */
#include "trie/state_trie.h"

#include <absl/container/inlined_vector.h>

#include "base/keccak.h"
#include "codec/rlp/decode.h"

namespace cv::trie {

Result<StateTrie> StateTrie::Open(const ID& id, NodeDatabase& db) {
  // The cast gives null for a database that is not a PreimageStore; GetKey and Commit test for
  // that.
  return StateTrie(CV_TRY(Trie::Open(id, db)), dynamic_cast<PreimageStore*>(&db));
}

Result<std::optional<chain::StateAccount>> StateTrie::GetAccount(const Address& address) {
  return GetAccountByHash(Keccak256(address));
}

Result<std::optional<chain::StateAccount>> StateTrie::GetAccountByHash(
    const cv::Hash& address_hash) {
  const ByteView stored = CV_TRY(trie_.Get(address_hash));
  // An absent account is an empty optional, while stored bytes that do not decode are an error.
  if (stored.empty()) {
    return std::nullopt;
  }
  return CV_TRY(rlp::DecodeBytes<chain::StateAccount>(stored));
}

Status StateTrie::UpdateAccount(const Address& address, const chain::StateAccount& account,
                                size_t) {
  return Update(address, chain::AccountRLP(account));
}

Result<ByteView> StateTrie::GetStorage(const Address&, ByteView key) {
  const ByteView stored = CV_TRY(trie_.Get(Keccak256(key)));
  // Split removes the RLP header without copying, so the result is a view into the stored value.
  return stored.empty() ? stored : CV_TRY(rlp::Split(stored)).Content;
}

Status StateTrie::UpdateStorage(const Address&, ByteView key, ByteView value) {
  // A slot's word needs no allocation.
  absl::InlinedVector<uint8_t, 1 + HashLength> encoded(rlp::BytesSize(value));
  rlp::PutBytes(encoded.data(), value);
  // An empty value has become the single RLP byte 0x80 by now, so the trie does not take it for a
  // deletion.
  return Update(key, encoded);
}

Status StateTrie::Update(ByteView key, ByteView value) {
  const cv::Hash hash = Keccak256(key);
  CV_TRY(trie_.Update(hash, value));
  // Comes after the trie's update, so a failed write leaves no note. Writing the same key again
  // keeps the first note.
  written_keys_.try_emplace(hash, key.begin(), key.end());
  return {};
}

Status StateTrie::Delete(ByteView key) {
  const cv::Hash hash = Keccak256(key);
  CV_TRY(trie_.Delete(hash));
  written_keys_.erase(hash);
  return {};
}

Bytes StateTrie::GetKey(ByteView hashed_key) const {
  const cv::Hash hash = BytesToHash(hashed_key);
  if (const auto written = written_keys_.find(hash); written != written_keys_.end()) {
    return written->second;
  }
  // Without a preimage store, only keys written since the last commit can be found.
  return preimages_ ? preimages_->Preimage(hash) : Bytes();
}

ByteView StateTrie::MustGet(ByteView key) { return trie_.MustGet(Keccak256(key)); }

void StateTrie::MustUpdate(ByteView key, ByteView value) {
  const cv::Hash hash = Keccak256(key);
  trie_.MustUpdate(hash, value);
  written_keys_.try_emplace(hash, key.begin(), key.end());
}

void StateTrie::MustDelete(ByteView key) {
  const cv::Hash hash = Keccak256(key);
  written_keys_.erase(hash);
  trie_.MustDelete(hash);
}

CommitResult StateTrie::Commit(bool collect_leaf) {
  // The notes are emptied even if there is no store to take them.
  storage::Preimages keys = std::exchange(written_keys_, {});
  if (preimages_ && !keys.empty()) {
    preimages_->InsertPreimage(std::move(keys));
  }
  return trie_.Commit(collect_leaf);
}

}  // namespace cv::trie
