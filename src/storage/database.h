#pragma once

#include "storage/ancient.h"
#include "storage/key_value.h"

namespace cv::storage {

inline constexpr FixedError ErrNotSupported{"this operation is not supported"};

/// A key-value store with an ancient part.
class Database : public KeyValueStore, public AncientReader, public AncientWriter {
 public:
  /// The directory that holds the ancient stores.
  virtual Result<std::string> AncientDatadir() const = 0;
};

/// A database over `store` whose ancient operations all fail with `ErrNotSupported`. So does
/// `AncientDatadir`, unless a directory is given for others to keep ancient stores in.
std::shared_ptr<Database> NewDatabase(std::shared_ptr<KeyValueStore> store,
                                      std::optional<std::string> ancient_dir = std::nullopt);

/// The same over a fresh `MemoryStore`.
std::shared_ptr<Database> NewMemoryDatabase();

}  // namespace cv::storage
