#pragma once

#include <memory>

#include "base/hash.h"
#include "storage/state_records.h"
#include "trie/blob.h"

// What tries ask of the database under them. Any thread may call these.
namespace cv::trie {

/// The stored nodes of one state.
class NodeReader {
 public:
  virtual ~NodeReader() = default;

  /// Empty if there is no such node. The `owner` of the account trie is zero.
  virtual Result<Blob> Node(const Hash& owner, ByteView path, const Hash& hash) const = 0;
};

class NodeDatabase {
 public:
  virtual ~NodeDatabase() = default;

  /// Fails if the state is not held. The database must outlive the reader.
  virtual Result<std::shared_ptr<const NodeReader>> Reader(const Hash& state_root) const = 0;
};

/// Remembers the keys that state tries hashed.
class PreimageStore {
 public:
  virtual ~PreimageStore() = default;

  virtual void InsertPreimage(storage::Preimages preimages) = 0;

  /// Empty if it is not known.
  virtual Bytes Preimage(const Hash& hash) const = 0;
};

}  // namespace cv::trie
