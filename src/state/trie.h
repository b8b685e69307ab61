#pragma once

#include "base/address.h"
#include "chain/state_account.h"
#include "trie/trie.h"

namespace cv::state {

/// What the state asks of an account trie or a storage trie, whatever its kind. Keys are not
/// hashed yet. `trie::StateTrie` describes each operation.
class Trie {
 public:
  virtual ~Trie() = default;

  virtual std::shared_ptr<Trie> Copy() const = 0;
  virtual bool IsVerkle() const = 0;

  virtual Result<std::optional<chain::StateAccount>> GetAccount(const Address& address) = 0;
  virtual Status UpdateAccount(const Address& address, const chain::StateAccount& account,
                               size_t code_length) = 0;
  virtual Status UpdateContractCode(const Address& address, const cv::Hash& hash,
                                    ByteView code) = 0;
  virtual Status DeleteAccount(const Address& address) = 0;

  /// Zero for an absent slot.
  virtual Result<cv::Hash> GetStorage(const Address& address, const cv::Hash& key) = 0;
  virtual Status UpdateStorage(const Address& address, const cv::Hash& key,
                               const cv::Hash& value) = 0;
  virtual Status DeleteStorage(const Address& address, const cv::Hash& key) = 0;

  virtual Bytes GetKey(ByteView hashed_key) const = 0;
  virtual Result<trie::NodeIterator> NodeIterator(ByteView start) = 0;
  virtual Status Prove(ByteView key, storage::KeyValueWriter& proof) = 0;
  virtual Result<trie::WitnessNodes> Witness() const = 0;

  virtual cv::Hash Hash() = 0;
  virtual trie::CommitResult Commit(bool collect_leaf) = 0;
};

}  // namespace cv::state
