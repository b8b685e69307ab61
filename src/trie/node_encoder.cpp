/*
 * Builds a node's RLP without knowing its length beforehand: the content goes at a fixed offset in
 * the scratch buffer, and `End` then puts the list header right before it.
 */
#include "trie/node_encoder.h"

#include "base/keccak.h"
#include "trie/nibbles.h"

namespace cv::trie {

NodeRef NodeRef::To(ByteView encoding, bool is_root) {
  if (is_root || encoding.size() >= HashLength) {
    return NodeRef(Keccak256(encoding));
  }
  NodeRef embedded;
  std::ranges::copy(encoding, embedded.bytes_.begin());
  // Below 32 here, which is how `IsHash` tells the two forms apart.
  embedded.size_ = encoding.size();
  return embedded;
}

ByteView NodeEncoder::Leaf(ByteView key, ByteView value) {
  return End(rlp::PutBytes(BeginShort(key, rlp::BytesSize(value)), value));
}

ByteView NodeEncoder::Extension(ByteView key, const NodeRef& child) {
  // Even a short embedded child needs the full room, as `Put` copies 32 bytes regardless.
  return End(child.Put(BeginShort(key, NodeRef::kMaxSize)));
}

uint8_t* NodeEncoder::Begin(size_t max_size) {
  if (scratch_.size() < rlp::kMaxHeadSize + max_size) {
    // Growing may move the buffer, so all the room is requested before anything is written.
    scratch_.resize(rlp::kMaxHeadSize + max_size);
  }
  return scratch_.data() + rlp::kMaxHeadSize;
}

uint8_t* NodeEncoder::BeginShort(ByteView key, size_t item_size) {
  const size_t key_size = CompactSize(key);
  uint8_t* out = Begin(rlp::kMaxHeadSize + key_size + item_size);

  // A lone flag byte is below 0x80, and so its own encoding.
  if (key_size > 1) {
    out = rlp::PutHead(out, rlp::kStringTag, key_size);
  }
  return PutCompact(out, key);
}

ByteView NodeEncoder::End(const uint8_t* end) {
  uint8_t* content = scratch_.data() + rlp::kMaxHeadSize;
  const size_t size = end - content;
  // A one-byte header starts at offset `kMaxHeadSize - 1`, and a longer one further to the front.
  uint8_t* head = content - rlp::HeadSize(size);
  rlp::PutHead(head, rlp::kListTag, size);
  return {head, rlp::ListSize(size)};
}

}  // namespace cv::trie
