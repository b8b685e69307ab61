/*
 * Provides one shared, stateless opener that wraps a `VerkleTrie` in a `TrieAdapter`. If the trie
 * fails to open, the error is returned and no adapter is made.
 */
#include "state/verkle/verkle_tries.h"

#include "state/trie_adapter.h"
#include "trie/verkle/tree/verkle_trie.h"

namespace cv::state {
namespace {

class Opener final : public VerkleTries {
 public:
  Result<std::shared_ptr<Trie>> Open(const Hash& root, const triedb::Database& tries,
                                     chain::verkle::PointCache& points) const override {
    return std::make_shared<TrieAdapter<trie::VerkleTrie>>(
        CV_TRY(trie::VerkleTrie::Open(root, tries, points)));
  }
};

}  // namespace

const VerkleTries& VerkleTrieOpener() {
  // Initialised once, on the first call, even if several threads make it together.
  static const Opener opener;
  return opener;
}

}  // namespace cv::state
