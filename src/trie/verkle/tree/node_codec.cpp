/*
 * Turns verkle nodes into bytes and back. Both kinds share one frame: a tag byte, the 32-byte
 * commitment, then the body that the tag selects. Decoding cuts piece after piece off the front of
 * a single view, so its reads must stand in the order in which EncodeNode and AppendBody write.
 */
#include "trie/verkle/tree/node_codec.h"

#include "trie/verkle/tree/node.h"

namespace cv::trie::verkle {
namespace {

constexpr uint8_t kInnerTag = 1;
constexpr uint8_t kStemTag = 2;

void AppendBody(Bytes& out, const InnerNode& node) {
  // DecodeWords refuses indices that do not ascend, so the children have to come in index order.
  // Children at 3 and 7 make a node of 1 + 32 + 2 * 33 = 99 bytes.
  for (const auto& [index, child] : node.Children) {
    out.push_back(index);
    Append(out, child.Entry.ToU256().Bytes32());
  }
}

void AppendBody(Bytes& out, const StemNode& node) {
  Append(out, node.Stem);
  for (const Point& half : node.Halves) {
    Append(out, half.Encode());
  }
  for (const auto& [suffix, value] : node.Values) {
    out.push_back(suffix);
    Append(out, value);
  }
}

Result<ByteView> Take(ByteView& rest, size_t size) {
  if (rest.size() < size) {
    return ErrUnexpectedEOF;
  }
  // The exchange moves `rest` past the piece and hands back the old view, whose front is the
  // result. It points into the input and copies nothing.
  return std::exchange(rest, rest.subspan(size)).first(size);
}

Result<Point> TakePoint(ByteView& rest) { return Point::Decode(CV_TRY(Take(rest, HashLength))); }

/// The pairs of an index and a word with which both kinds of node end.
Result<std::map<uint8_t, Hash>> DecodeWords(ByteView rest) {
  std::map<uint8_t, Hash> words;
  while (!rest.empty()) {
    const ByteView pair = CV_TRY(Take(rest, 1 + HashLength));
    // Being strict, this also refuses a repeated index, which would overwrite the earlier word:
    // after 3, both 3 and 2 fail.
    if (!words.empty() && pair[0] <= words.rbegin()->first) {
      return Errorf("index {} is out of order", pair[0]);
    }
    words[pair[0]] = BytesToHash(pair.subspan(1));
  }
  return words;
}

Result<InnerNode> DecodeInner(ByteView rest) {
  InnerNode node;
  for (const auto& [index, word] : CV_TRY(DecodeWords(rest))) {
    node.Children[index].Entry = Scalar(word.ToU256());
  }
  return node;
}

Result<StemNode> DecodeStem(ByteView rest) {
  StemNode node{.Stem = BytesTo<Stem>(CV_TRY(Take(rest, Stem::kSize)))};
  for (Point& half : node.Halves) {
    half = CV_TRY(TakePoint(rest));
  }
  node.Values = CV_TRY(DecodeWords(rest));
  return node;
}

}  // namespace

Bytes EncodeNode(const Node& node) {
  Bytes out = {std::holds_alternative<InnerNode>(node.Body) ? kInnerTag : kStemTag};
  Append(out, node.Commitment.Encode());
  std::visit([&](const auto& body) { AppendBody(out, body); }, node.Body);
  return out;
}

Result<Node> DecodeNode(ByteView encoded) {
  const uint8_t tag = CV_TRY(Take(encoded, 1))[0];
  if (tag != kInnerTag && tag != kStemTag) {
    return Errorf("unknown node type {}", tag);
  }

  Node node{.Commitment = CV_TRY(TakePoint(encoded))};
  if (tag == kInnerTag) {
    node.Body = CV_TRY(DecodeInner(encoded));
  } else {
    node.Body = CV_TRY(DecodeStem(encoded));
  }
  return node;
}

Hash StoredCommitment(ByteView encoded) {
  // The tag comes first, so 33 bytes are needed.
  return encoded.size() > HashLength ? BytesToHash(encoded.subspan(1, HashLength)) : Hash();
}

}  // namespace cv::trie::verkle
