#pragma once

#include <functional>

#include <absl/container/flat_hash_set.h>

#include "chain/header.h"

namespace cv::evm {

/// Gives nothing for a header that it doesn't have.
using HeaderReader = std::function<std::optional<chain::Header>(const Hash& hash, uint64_t number)>;

/// All that it takes to execute a block again without the state: the trie nodes, the code and the
/// ancestors that it reached. For one thread at a time.
struct Witness {
  using Blobs = absl::flat_hash_set<std::string>;

  chain::Header Context;               ///< Of the block itself.
  std::vector<chain::Header> Headers;  ///< Its parent, then that one's parent, and so on.
  Blobs Codes;
  Blobs State;  ///< The nodes of the account trie and the storage tries alike.
  HeaderReader Chain;

  /// Fetches the ancestors down to the block `number`. Fails at one that is missing.
  Status AddBlockHash(uint64_t number);

  void AddCode(ByteView code);
  void AddState(const Blobs& nodes) { State.insert(nodes.begin(), nodes.end()); }

  /// The root that the block starts from; zero if there are no headers.
  Hash Root() const { return Headers.empty() ? Hash() : Headers.front().Root; }

  /// The encoding leaves out `Context` and `Chain`. A failed decoding changes nothing.
  Status EncodeRLP(rlp::EncoderBuffer& out) const;
  Status DecodeRLP(rlp::Stream& stream);
};

}  // namespace cv::evm
