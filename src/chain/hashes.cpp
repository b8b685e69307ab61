#include "chain/hashes.h"

#include "base/log/logger.h"

namespace cv::chain {

Hash TrieRootHash(const Hash& root) {
  if (root.IsZero()) {
    log::Error("Zero trie root hash!");
    return EmptyRootHash;
  }
  return root;
}

}  // namespace cv::chain
