#pragma once

#include "accounts/keystore/key_file.h"
#include "base/file.h"

namespace cv::keystore {

/// Reads and writes the encrypted key files of one folder.
struct KeyStorage {
  Path KeysDirPath;
  ScryptCost Cost = StandardScrypt;  ///< Of the files that are written.
  bool SkipKeyFileVerification = false;

  /// The key in a file, which must be the key of `address`.
  Result<Key> GetKey(const Address& address, const Path& path, std::string_view passphrase) const;

  Path JoinPath(const Path& name) const { return KeysDirPath / name; }

  /// Writes a file that only its owner can read. It takes the place of what `path` held only once
  /// it is on the disk and has been decrypted again.
  Status StoreKey(const Path& path, const Key& key, std::string_view passphrase) const;
};

}  // namespace cv::keystore
