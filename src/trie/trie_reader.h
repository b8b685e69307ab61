#pragma once

#include <optional>

#include "trie/node_database.h"

namespace cv::trie {

/// The detail of the error for a node that the database cannot supply.
struct MissingNodeError {
  Hash Owner;
  Hash NodeHash;
  Bytes Path;
  std::optional<Error> Cause;

  std::string String() const;
};

/// The stored nodes of one trie. The default value has none.
struct TrieReader {
  /// The empty state needs no database.
  static Result<TrieReader> Open(const Hash& state_root, const Hash& owner, const NodeDatabase& db);

  /// Never empty: fails with a `MissingNodeError` instead.
  Result<Blob> Node(ByteView path, const Hash& hash) const;

  Hash Owner;
  std::shared_ptr<const NodeReader> Nodes;
};

}  // namespace cv::trie
