/*
 * Loads a key file and checks whose key it holds, and saves one by way of a temporary draft that
 * is synced, read back through GetKey unless that is switched off, and renamed into place.
 */
#include "accounts/keystore/key_storage.h"

#include <unistd.h>

#include "base/defer.h"

namespace cv::keystore {

Result<Key> KeyStorage::GetKey(const Address& address, const Path& path,
                               std::string_view passphrase) const {
  Key key = CV_TRY(DecryptKey(CV_TRY(ReadFile(path, kMaxKeyFileSize)), passphrase));
  if (key.Address != address) {
    return Errorf("key file {} holds the key of {}, not of {}", path.native(), key.Address,
                  address);
  }
  return key;
}

Status KeyStorage::StoreKey(const Path& path, const Key& key, std::string_view passphrase) const {
  const std::string content = CV_TRY(EncryptKey(key, passphrase, Cost));
  CV_TRY(MakeDirectories(path.parent_path(), 0700));

  // The leading dot hides the unfinished file from scans of the folder.
  File draft = CV_TRY(File::CreateTemporary(path.parent_path() / ".draft-"));
  // Runs on every return. After a successful rename the draft's name is gone and nothing is left
  // to unlink.
  const Defer discard([&] { unlink(draft.Name().c_str()); });
  CV_TRY(draft.Write(AsBytes(content)));
  // The content must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  CV_TRY(draft.Sync());
  CV_TRY(draft.Close());

  if (!SkipKeyFileVerification) {
    CV_TRY(GetKey(key.Address, draft.Name(), passphrase), "failed to verify the new key file");
  }
  return RenameDurably(draft.Name(), path);
}

}  // namespace cv::keystore
