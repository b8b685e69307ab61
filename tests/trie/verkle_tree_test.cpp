/*
 * Tests the verkle tree on its own, with a map from path to encoded node as its store. A tree is
 * filled by Insert and DeleteStem, TakeChanges hands over the rewritten nodes, and Save puts them
 * in the map and reopens the tree from its root commitment, so that later steps load nodes through
 * resolve_. The tests compare roots, stored bytes and errors, and check that proofs bind each
 * value.
 */
#include <random>

#include "support/matchers.h"
#include "support/vectors.h"
#include "trie/verkle/tree/node_codec.h"
#include "trie/verkle/tree/proof.h"

namespace cv::trie::verkle {
namespace {

// Pads the start with zeros to 32 bytes and replaces the last byte by the suffix: "0101" with 200
// gives 01 01, then 29 zero bytes, then c8.
Hash Key(std::string_view start, uint8_t suffix = 0) {
  return KeyOf(StemOf(BytesToHash(RightPadBytes(FromHex(start), HashLength))), suffix);
}

class VerkleTreeTest : public testing::Test {
 protected:
  Tree TreeOf(const std::map<Hash, Hash>& entries) {
    Tree tree;
    for (const auto& [key, value] : entries) {
      Must(tree.Insert(key, value, resolve_));
    }
    return tree;
  }

  /// Stores the changes, and opens the tree anew.
  Tree Save(Tree tree) {
    for (const auto& [path, encoded] : tree.TakeChanges()) {
      stored_[path] = encoded;
    }
    // An empty encoding marks a removed node, so it must leave the map, or the comparison with a
    // fresh tree would find extra paths.
    std::erase_if(stored_, [](const auto& node) { return node.second.empty(); });
    EXPECT_TRUE(tree.TakeChanges().empty());
    return Must(Tree::Open(tree.Commitment().Encode(), resolve_));
  }

  std::map<Bytes, Bytes> stored_;
  size_t reads_ = 0;
  NodeResolver resolve_ = [this](ByteView path) -> Result<Blob> {
    ++reads_;
    const auto found = stored_.find(CopyBytes(path));
    return found != stored_.end() ? Result<Blob>(Blob(found->second)) : Error("gone");
  };
};

TEST_F(VerkleTreeTest, GivesThePublishedRoots) {
  CV_REQUIRE_VECTORS();
  const json::Value vectors = test::LoadVectors("verkle/trees.json");
  size_t cases = 0;
  for (const auto& [name, vector] : vectors.Members()) {
    ++cases;
    Tree tree;
    for (const json::Value& pair : vector["inserts"].Elements()) {
      ASSERT_OK(tree.Insert(HexToHash(pair.At(0).Text()), HexToHash(pair.At(1).Text()), resolve_));
    }
    if (vector["root"].Text().empty()) {
      EXPECT_EQ(tree.Commitment().MapToScalar().ToU256().String(), vector["rootScalar"].Text())
          << name;
    } else {
      EXPECT_EQ(tree.Commitment().Encode().Hex(), vector["root"].Text()) << name;
    }
  }
  EXPECT_EQ(cases, 8);
}

TEST_F(VerkleTreeTest, StoresWhatAFreshTreeWouldAfterAnyChanges) {
  std::mt19937 random(1);
  std::map<Hash, Hash> model;
  Tree tree;
  for (int step = 1; step <= 400; ++step) {
    // So few stems, with long common prefixes, are split and joined all the time.
    Hash key;
    for (const size_t position : {0, 1, 3, 30}) {
      key[position] = random() % 2;
    }
    // Gives suffix 0, 127 or 254, so both halves of a stem's 256 values are used, including the
    // last place of the first half.
    key[31] = random() % 3 * 127;

    if (random() % 2 == 0) {
      model[key] = U256ToHash(U256::Max() * (random() % 3));
      ASSERT_OK(tree.Insert(key, model[key], resolve_));
      ASSERT_THAT(tree.Get(key, resolve_), Gives(model[key]));
    } else {
      // DeleteStem removes all suffixes of the stem, so the model must do the same. The stem may
      // well be absent, which is no error.
      std::erase_if(model, [&](const auto& entry) { return StemOf(entry.first) == StemOf(key); });
      ASSERT_OK(tree.DeleteStem(StemOf(key), resolve_));
      ASSERT_THAT(tree.Get(key, resolve_), Gives(std::nullopt));
    }

    // The result is dropped on purpose. Computing commitments between saves means that later
    // changes have to update ones already computed. As 7 and 10 share no factor, the distance to
    // the next save varies.
    if (step % 7 == 0) {
      tree.Commitment();
    }
    if (step % 10 == 0) {
      tree = Save(tree);
      ASSERT_EQ(stored_, TreeOf(model).TakeChanges()) << step;
    }
  }
}

TEST_F(VerkleTreeTest, LoadsAndRewritesOnePathAlone) {
  Tree tree = Save(TreeOf({{Key("0101"), MaxHash}, {Key("0102"), MaxHash}, {Key("02"), MaxHash}}));
  ASSERT_OK(tree.Insert(Key("0101", 200), MaxHash, resolve_));
  // Opening reads the root, and the insert reads the nodes at 01 and 0101. The same three are
  // rewritten, while 0102 and 02 stay unloaded.
  EXPECT_EQ(reads_, 3);
  EXPECT_EQ(tree.TakeChanges().size(), 3);

  const std::string dot = tree.ToDot();
  EXPECT_THAT(dot, HasSubstr("n01 -> n0101 [label=\"01\"]"));
  EXPECT_THAT(dot, HasSubstr("\\nc8: ffff"));
  EXPECT_THAT(dot, HasSubstr("n02 [label=\"not loaded\"]"));
}

TEST_F(VerkleTreeTest, RefusesDamagedNodesAndStaysAsItWas) {
  Tree tree = Save(TreeOf({{Key("0101"), MaxHash}, {Key("0102"), MaxHash}}));
  const Hash root = tree.Commitment().Encode();
  EXPECT_EQ(StoredCommitment(stored_[{}]), root);
  EXPECT_THAT(Tree::Open(MaxHash, resolve_), FailsWith(HasSubstr("root mismatch")));

  const Bytes good = stored_[{1, 2}];
  const std::pair<Bytes, std::string> cases[] = {
      {{}, "unexpected EOF"},
      {{good.begin(), good.end() - 1}, "unexpected EOF"},
      {{7}, "unknown node type 7"},
      {Concat(Bytes{2}, MaxHash), "not below the field prime"},
      {Concat(good, Bytes(33)), "index 0 is out of order"},
      {stored_[{1, 1}], "misplaced verkle node (path 0102)"},
      {TreeOf({{Key("0102"), Hash()}}).TakeChanges()[{1}], "does not match its parent"},
  };
  for (const auto& [encoded, message] : cases) {
    stored_[{1, 2}] = encoded;
    EXPECT_THAT(tree.Insert(Key("0102"), Hash(), resolve_), FailsWith(HasSubstr(message)));
    // Deleting 0101 leaves 0102 as an only child that has to move up, so the damaged sibling is
    // read here too. Both calls must fail before they change anything, as the empty changes below
    // confirm.
    EXPECT_THAT(tree.DeleteStem(StemOf(Key("0101")), resolve_), FailsWith(HasSubstr(message)));
  }
  EXPECT_TRUE(tree.TakeChanges().empty());

  // This is a sound node, but it holds a stem, and the root must be an inner node.
  stored_[{}] = good;
  EXPECT_THAT(Tree::Open(root, resolve_), FailsWith(ErrInvalidRootType));
}

TEST_F(VerkleTreeTest, ProvesPresentAndAbsentKeysAndNothingElse) {
  Tree tree =
      Save(TreeOf({{Key("0101", 5), MaxHash}, {Key("0102"), Hash()}, {Key("00"), MaxHash}}));
  const Hash root = tree.Commitment().Encode();
  const Hash keys[] = {Key("0101", 5),    // Present.
                       Key("0102"),       // Present and zero.
                       Key("0101", 6),    // Absent from its half.
                       Key("0101", 200),  // Its half is empty.
                       Key("0077"),       // Another stem is in its place.
                       Key("0103")};      // Nothing is in its place.
  const auto [proof, diff] = Must(Prove(tree, keys, resolve_));
  EXPECT_OK(Verify(root, proof, diff));
  EXPECT_THAT(Verify(MaxHash, proof, diff), FailsWith(HasSubstr("foreign commitment")));
  EXPECT_THAT(Verify(root, {}, diff), Fails());
  EXPECT_THAT(Verify(root, proof, {{StemOf(Key("09")), {{0, {}}}}}), FailsWith(HasSubstr("lacks")));

  for (const Hash& key : keys) {
    StateDiff changed = diff;
    std::optional<Hash>& value = changed.at(StemOf(key)).at(SuffixOf(key)).CurrentValue;
    EXPECT_THAT(tree.Get(key, resolve_), Gives(value));
    // Swaps zero and absent, and turns other values into zero. A proof must tell a stored zero
    // from a key that was not written.
    value = value == Hash() ? std::nullopt : std::optional(Hash());
    EXPECT_THAT(Verify(root, proof, changed), FailsWith(HasSubstr("another value"))) << key.Hex();
  }
  for (const auto& [path, opening] : proof.Openings) {
    VerkleProof changed = proof;
    // Adding the commitment to itself gives another valid point, so only the comparison with the
    // parent, or with the root, can reject it.
    changed.Openings[path].Commitment += opening.Commitment;
    EXPECT_THAT(Verify(root, changed, diff), FailsWith(HasSubstr("foreign commitment")));
  }

  VerkleProof forged = proof;
  // The opening now says that suffix 0 of 0102 is absent, and the diff claims the same. The two
  // agree and the commitments are untouched, so only the multiproof itself can expose the change.
  forged.Openings[{1, 2, kFirstHalfIndex}].Entries[0].Value = Scalar();
  EXPECT_THAT(Verify(root, forged, {{StemOf(Key("0102")), {{0, {}}}}}),
              FailsWith("invalid multiproof"));
}

}  // namespace
}  // namespace cv::trie::verkle
