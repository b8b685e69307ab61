/*
 * Opens the node reader of one trie, with or without a database behind it, and turns a failed or
 * empty read into a `MissingNodeError` that names the owner, path and hash.
 */
#include "trie/trie_reader.h"

#include "base/log/logger.h"
#include "chain/hashes.h"

namespace cv::trie {
namespace {

Error Missing(MissingNodeError detail) {
  std::vector<Error> causes;
  // The cause is copied before `detail` is moved from, so that it is both in the detail and among
  // the causes of the new error.
  if (detail.Cause) {
    causes.push_back(*detail.Cause);
  }
  return ErrorFrom(std::move(detail), std::move(causes));
}

}  // namespace

std::string MissingNodeError::String() const {
  const std::string owner = Owner.IsZero() ? "" : fmt::format(" (owner {:x})", Owner);
  return fmt::format("missing trie node {:x}{} (path {}) {}", NodeHash, owner, Bytes2Hex(Path),
                     Cause ? Cause->String() : "<nil>");
}

Result<TrieReader> TrieReader::Open(const Hash& state_root, const Hash& owner,
                                    const NodeDatabase& db) {
  if (state_root.IsZero()) {
    log::Error("Zero state root hash!");
  }
  if (state_root.IsZero() || state_root == chain::EmptyRootHash) {
    return TrieReader{owner};
  }

  auto nodes = db.Reader(state_root);
  if (!nodes) {
    return Missing({.Owner = owner, .NodeHash = state_root, .Cause = nodes.error()});
  }
  return TrieReader{owner, *std::move(nodes)};
}

Result<Blob> TrieReader::Node(ByteView path, const Hash& hash) const {
  Result<Blob> blob = Nodes ? Nodes->Node(Owner, path, hash) : Blob();
  if (!blob) {
    return Missing({Owner, hash, CopyBytes(path), blob.error()});
  }
  // A reader without `Nodes` gets here with an empty blob, so every node asked of an empty state
  // counts as missing, without a cause.
  if (blob->empty()) {
    return Missing({Owner, hash, CopyBytes(path)});
  }
  return blob;
}

}  // namespace cv::trie
