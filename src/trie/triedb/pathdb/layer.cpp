#include "trie/triedb/pathdb/layer.h"

#include "trie/triedb/pathdb/meters.h"

namespace cv::pathdb {

Layer::~Layer() {
  // Releasing a parent from inside its child would recurse as deep as the chain is long, so
  // nested destructors hand their parent to the outermost one.
  thread_local std::shared_ptr<Layer>* next = nullptr;
  if (next != nullptr) {
    *next = std::move(parent_);
    return;
  }

  next = &parent_;
  while (parent_) {
    std::exchange(parent_, nullptr).reset();
  }
  next = nullptr;
}

Result<FoundNode> Layer::Node(const Hash& owner, ByteView path) const {
  const std::string key(AsText(path));
  size_t depth = 0;
  for (const Layer* layer = this;; layer = layer->parent_.get()) {
    if (std::optional<Result<FoundNode>> answer = layer->Find(owner, key, depth++)) {
      return *std::move(answer);
    }
  }
}

std::optional<FoundNode> Layer::FindDirty(const Nodes& nodes, const Hash& owner,
                                          const std::string& path, Source source, size_t depth) {
  const trie::Node* node = FindNode(nodes, owner, path);
  if (node == nullptr) {
    return std::nullopt;
  }
  meters.DirtyHit->Mark(1);
  meters.DirtyRead->Mark(std::ssize(node->Blob));
  meters.DirtyDepth->Update(static_cast<int64_t>(depth));
  return FoundNode{*node, source, depth};
}

}  // namespace cv::pathdb
