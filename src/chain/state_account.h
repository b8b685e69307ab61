#pragma once

#include "base/record.h"
#include "chain/hashes.h"

namespace cv::chain {

/// An account as the state trie stores it. By default it is empty: no balance, storage or code.
struct StateAccount {
  uint64_t Nonce = 0;
  U256 Balance;
  Hash Root = EmptyRootHash;  ///< Of the storage trie.
  Hash CodeHash = EmptyCodeHash;

  bool operator==(const StateAccount&) const = default;
};

CV_RECORD(StateAccount, CV_FIELD(Nonce), CV_FIELD(Balance), CV_FIELD(Root), CV_FIELD(CodeHash));

/// The snapshot's form of an account, in which the two empty hashes are empty strings.
struct SlimAccount {
  uint64_t Nonce = 0;
  U256 Balance;
  Bytes Root;
  Bytes CodeHash;

  bool operator==(const SlimAccount&) const = default;
};

CV_RECORD(SlimAccount, CV_FIELD(Nonce), CV_FIELD(Balance), CV_FIELD(Root), CV_FIELD(CodeHash));

/// The account's leaf in the state trie. Faster than the general encoder.
Bytes AccountRLP(const StateAccount& account);
Bytes SlimAccountRLP(const StateAccount& account);

/// Reads the slim encoding, and puts the empty hashes back.
Result<StateAccount> FullAccount(ByteView slim_rlp);
Result<Bytes> FullAccountRLP(ByteView slim_rlp);

}  // namespace cv::chain
