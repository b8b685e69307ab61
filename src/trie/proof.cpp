/*
 * Checks a range of entries against a root hash by one of four routes that VerifyRangeProof picks.
 * Without a proof, a StackTrie rebuilds the whole trie. With one, PartialTrie loads nodes by hash
 * as walks need them, starting from the bare root. No keys means showing that nothing lies at or
 * above the first key, and a single entry at the first key is just looked up. Otherwise both edges
 * are revealed, the stretch between them is cleared and refilled, and the root is hashed again.
 */
#include "trie/proof.h"

#include "base/keccak.h"
#include "trie/hasher.h"
#include "trie/node_codec.h"
#include "trie/stack_trie.h"
#include "trie/tree.h"

namespace cv::trie {
namespace {

/// As much of a trie as a proof reveals. The rest stays hash nodes.
class PartialTrie {
 public:
  PartialTrie(const Hash& root, const storage::KeyValueReader& proof)
      : root_(NewHashNode(root)), proof_(proof) {}

  /// Loads the way to `key`, and gives its value; empty if the key is absent.
  Result<ByteView> Reveal(ByteView key) {
    const Nibbles nibbles = KeybytesToHex(key);
    // The path is ignored because a proof is keyed by node hash alone.
    const auto load = [&](ByteView, const Hash& hash) { return Resolve(hash); };
    return CV_TRY(LoadPath(root_, nibbles, load)).Value();
  }

  /// Whether any key is above `key`, which must be revealed.
  bool HasRightElement(ByteView key) const;

  /// Removes all keys from `first` to `last`, which must be revealed. Branches are left as thin as
  /// that makes them, for the true keys to fill again.
  Status Clear(ByteView first, ByteView last) {
    // Without terminators the edges compare as plain nibble strings, in the same form as the node
    // paths in the recursive Clear.
    const Nibbles from = KeybytesToHex(first);
    const Nibbles to = KeybytesToHex(last);
    return Clear(root_, {}, WithoutTerm(from), WithoutTerm(to));
  }

  Status Put(ByteView key, ByteView value) {
    // Insert needs every node on its way loaded. A key whose way runs into a node that the proof
    // lacks fails here, before the tree is touched.
    CV_TRY(Reveal(key));
    Insert(root_, KeybytesToHex(key), value);
    return {};
  }

  Hash Root() { return HashTree(root_, /*parallel=*/false); }

 private:
  Result<NodePtr> Resolve(const Hash& hash) const;
  static Status Clear(NodePtr& slot, ByteView above, ByteView first, ByteView last);

  NodePtr root_;
  const storage::KeyValueReader& proof_;
};

/// Whether every extension, embedded ones too, leads along some nibbles to a branch.
bool IsWellFormed(const NodePtr& node) {
  if (node && node->IsExtension()) {
    const ShortNode& extension = node->Short();
    // Walks and Insert count on an extension to consume at least one nibble and to have a child
    // that is not itself short.
    return !extension.Key().empty() && extension.Child && !extension.Child->IsShort() &&
           IsWellFormed(extension.Child);
  }
  // Children embedded in a branch came in the same blob, so they are checked along with it. Empty
  // slots and hash nodes pass.
  return !node || !node->IsFull() || std::ranges::all_of(node->Full().Children, IsWellFormed);
}

Result<NodePtr> PartialTrie::Resolve(const Hash& hash) const {
  // A failed read and an absent node both become an empty blob, and so the same error.
  const Bytes blob = proof_.Get(hash).value_or(Bytes());
  if (blob.empty()) {
    return Errorf("proof node (hash {:x}) missing", hash);
  }

  Result<NodePtr> node = DecodeNode(NodeRef(hash), blob);
  if (!node) {
    return Errorf("bad proof node {}", node.error());
  }
  // This ties the bytes to the reference that led here. As the walk starts at the given root, each
  // revealed node is bound to that root through the chain of hashes.
  if (const Hash actual = Keccak256(blob); actual != hash) {
    return Errorf("bad proof node {:x}: it hashes to {:x}", hash, actual);
  }
  if (!IsWellFormed(*node)) {
    return Errorf("bad proof node {:x}: invalid extension", hash);
  }
  return node;
}

// Walks down to `key` and at each branch looks for a child to the right of the way taken. A hash
// node counts as a child, so nothing beside the way has to be loaded.
bool PartialTrie::HasRightElement(ByteView key) const {
  const Nibbles nibbles = KeybytesToHex(key);
  Position at{.Node = root_.get(), .Rest = nibbles};
  do {
    if (at.Node && at.Node->IsFull()) {
      // The value of a branch comes before all of its children.
      const size_t passed = at.Rest[0] == kTerminator ? 0 : at.Rest[0] + 1;
      // `first` cuts off the value slot, which is not to the right of anything. With 5 as the next
      // nibble, `passed` is 6 and slots 6 to 15 are searched.
      const auto right = std::span(at.Node->Full().Children).first(kBranchWidth).subspan(passed);
      if (std::ranges::any_of(right, [](const NodePtr& child) { return child != nullptr; })) {
        return true;
      }
    }
  } while (at.Step());

  // The walk may stop at a leaf, or at an extension that leads elsewhere; all below it is above
  // `key` if its own nibbles are. Terminators must go first: as the highest symbol, one would rank
  // the key 1 above the key 1,2.
  return at.Node && Compare(WithoutTerm(at.Node->Short().Key()), WithoutTerm(at.Rest)) > 0;
}

// Recursive step: `above` is the path of `slot`, and both edges are whole paths from the root
// without terminators. Subtrees that lie on one side of an edge are kept or dropped whole, so hash
// nodes beside the edges need no loading.
Status PartialTrie::Clear(NodePtr& slot, ByteView above, ByteView first, ByteView last) {
  if (!slot) {
    return {};
  }
  const Bytes full_path = Concat(above, slot->IsShort() ? slot->Short().Key() : ByteView());
  // For the value of a branch, `above` ends in the terminator. Stripping it gives the value the
  // path of the branch, which is its key.
  const ByteView path = WithoutTerm(full_path);

  // Only a node on the way to an edge can hold keys both inside and outside the range.
  if (slot->IsLeaf() || (!HasPrefix(first, path) && !HasPrefix(last, path))) {
    if (Compare(first, path) <= 0 && Compare(path, last) <= 0) {
      // Both comparisons are inclusive, so the entries at the edges go too.
      slot.reset();
    } else if (HasPrefix(first, above) && HasPrefix(last, above)) {
      // Both edges run through this slot, yet all that it holds lies outside them. For example, at
      // slot 1 a leaf with the key 5 has the path 1,5, which is past a range from 1,2 to 1,3.
      return Error("empty range");
    }
    return {};
  }

  TreeNode& node = Change(slot);
  if (node.IsExtension()) {
    return Clear(node.Short().Child, path, first, last);
  }
  // The bound is inclusive because the value slot follows the nibble slots and may hold a key in
  // the range as well.
  for (uint8_t nibble = 0; nibble <= kTerminator; ++nibble) {
    CV_TRY(Clear(node.Full().Children[nibble], Concat(path, std::array{nibble}), first, last));
  }
  return {};
}

Status CheckEntries(std::span<const Bytes> keys, std::span<const Bytes> values) {
  if (keys.size() != values.size()) {
    return Errorf("inconsistent proof data, keys: {}, values: {}", keys.size(), values.size());
  }
  // `greater_equal` refuses duplicates as well as descending keys. The checks below rely on this
  // order: the front is the lowest key and the back is the highest.
  if (std::ranges::adjacent_find(keys, std::greater_equal()) != keys.end()) {
    return Error("range is not monotonically increasing");
  }
  if (std::ranges::any_of(values, &Bytes::empty)) {
    return Error("range contains deletion");
  }
  return {};
}

Status CheckStart(ByteView first_key, std::span<const Bytes> keys) {
  // The keys are known to be ascending, so the front speaks for all of them.
  const bool below = !keys.empty() && Compare(keys.front(), first_key) < 0;
  return below ? Error("range contains a key below its first key") : Status();
}

Status CheckRoot(const Hash& want, const Hash& got) {
  return want == got ? Status() : Errorf("invalid proof, want hash {:x}, got {:x}", want, got);
}

Status VerifyWholeTrie(const Hash& root, std::span<const Bytes> keys,
                       std::span<const Bytes> values) {
  // With no keys this gives the empty root hash, so an empty range passes only for an empty trie.
  StackTrie trie;
  for (size_t i = 0; i < keys.size(); ++i) {
    CV_TRY(trie.Update(keys[i], values[i]));
  }
  return CheckRoot(root, trie.Hash());
}

Status VerifyNothingFrom(PartialTrie& trie, ByteView key) {
  const bool present = !CV_TRY(trie.Reveal(key)).empty();
  // HasRightElement looks strictly above the key, so the key itself is tested separately. Reveal
  // has to run first to load the way.
  return present || trie.HasRightElement(key) ? Error("more entries available") : Status();
}

Status VerifyEntry(PartialTrie& trie, ByteView key, ByteView value) {
  // No root is computed here, since Resolve has checked each node on the way against its hash.
  const ByteView proven = CV_TRY(trie.Reveal(key));
  if (proven.empty()) {
    return Error("the node is not contained in trie");
  }
  return Equal(proven, value) ? Status() : Error("correct proof but invalid data");
}

/// Puts the given entries in the place of all that the trie holds between the edge keys.
Status ReplaceRange(PartialTrie& trie, ByteView first_key, std::span<const Bytes> keys,
                    std::span<const Bytes> values) {
  // Needs at least one key; VerifyRangeProof handles the empty range before it gets here.
  const ByteView last_key = keys.back();
  if (Compare(first_key, last_key) >= 0) {
    return Error("invalid edge keys");
  }
  if (first_key.size() != last_key.size()) {
    return Error("inconsistent edge keys");
  }
  CV_TRY(CheckStart(first_key, keys));

  CV_TRY(trie.Reveal(first_key));
  CV_TRY(trie.Reveal(last_key));
  // Clear relies on both edges being revealed. Emptying the range before refilling it exposes
  // omissions: an entry that the trie holds but `keys` lacks is gone from the rebuilt trie, and
  // the root no longer matches.
  CV_TRY(trie.Clear(first_key, last_key));
  for (size_t i = 0; i < keys.size(); ++i) {
    CV_TRY(trie.Put(keys[i], values[i]));
  }
  return {};
}

}  // namespace

Result<bool> VerifyRangeProof(const Hash& root, ByteView first_key, std::span<const Bytes> keys,
                              std::span<const Bytes> values, const storage::KeyValueReader* proof) {
  CV_TRY(CheckEntries(keys, values));
  if (proof == nullptr) {
    CV_TRY(CheckStart(first_key, keys));
    CV_TRY(VerifyWholeTrie(root, keys, values));
    return false;
  }

  PartialTrie trie(root, *proof);
  if (keys.empty()) {
    CV_TRY(VerifyNothingFrom(trie, first_key));
    return false;
  }
  // A single key above `first_key` takes the other route, because the gap between the two must be
  // shown to be empty as well.
  if (keys.size() == 1 && Equal(keys[0], first_key)) {
    CV_TRY(VerifyEntry(trie, first_key, values[0]));
  } else {
    CV_TRY(ReplaceRange(trie, first_key, keys, values));
    CV_TRY(CheckRoot(root, trie.Root()));
  }
  // The last key has been revealed on either route, and Clear leaves what lies above it in place.
  return trie.HasRightElement(keys.back());
}

}  // namespace cv::trie
