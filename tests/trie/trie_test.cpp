/*
 * Covers single behaviours of the trie code with small, hand-made tries. It goes from decoding raw
 * nodes through tries, node iterators and stack tries to state tries and the sets that a commit
 * hands to the database. Where nodes have to be loaded, a `TestDatabase` stores a trie first, and
 * some tests then delete a node from its disk to see how its absence is reported. `kTwoLeaves` is
 * the usual subject because the paths of its nodes are easy to name.
 */
#include "base/defer.h"
#include "fixture.h"
#include "support/log_capture.h"
#include "trie/node_codec.h"
#include "trie/stack_trie.h"
#include "trie/state_trie.h"

namespace cv::trie {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// An extension for nibble 1 at the root, a branch at path 1 and leaves at 1, 2 and 1, 3. The long
// values make the leaves big enough to be stored by hash.
const Entries kTwoLeaves = {{{0x12}, Long(1)}, {{0x13}, Long(2)}};

std::string Empties(size_t count) { return Bytes2Hex(Bytes(count, 0x80)); }

Hash HashAt(Trie trie, const Bytes& path) {
  // `GetNode` takes the compact form of a path: the nibbles 1, 3 become the bytes 00 13, and a
  // lone 1 becomes 11.
  return Keccak256(Must(trie.GetNode(HexToCompact(path))).Blob);
}

TEST(DecodeNode, SaysWhatIsWrongAndWhere) {
  // A decode path reads from the inside out, so `val<-short<-[5]<-full` is the value of a short
  // node that is child 5 of a branch. In the last case the embedded node is df plus 31 bytes, 32
  // in all, which is one too many.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "unexpected EOF"},
      {"80", "decode error: rlp: expected List"},
      {"c3010203", "invalid number of list elements: 3"},
      {"c20185", "invalid number of list elements: 0"},
      {"d6808080850102030405" + Empties(13),
       "invalid RLP string size 5 (want 0 or 32) (decode path: [3]<-full)"},
      {"c220c0", "invalid value node: rlp: expected String or Byte (decode path: short)"},
      {"d3" + Empties(5) + "c21101" + Empties(11),
       "invalid RLP string size 1 (want 0 or 32) (decode path: val<-short<-[5]<-full)"},
      {"e111df209d" + Empties(29),
       "oversized embedded node (size is 32 bytes, want size < 32) (decode path: val<-short)"},
  };
  for (const auto& [blob, message] : cases) {
    EXPECT_THAT(DecodeNode({}, FromHex(blob)), FailsWith(message));
  }
  // With a header of de the embedded node has 31 bytes, the largest size allowed.
  EXPECT_OK(DecodeNode({}, FromHex("e011de209c" + Empties(28))));
  // The compact key 20 12 gives the nibbles 1 and 2 and a closing 16, printed as 10, which marks a
  // leaf.
  EXPECT_EQ(Must(DecodeNode({}, FromHex("c582201281ff")))->String(), "{010210: ff } ");
}

TEST(ForGatherChildren, TakesNoValueForAHash) {
  const std::string hash = "a0" + std::string(64, '1');
  // Each `hash` is 32 bytes long, but only some are children. Prefix 20 marks a leaf, whose second
  // item is a value; 11 marks an extension, whose second item is a child. The branch has children
  // at 4 and 9, and its 17th item is a value.
  const std::pair<std::string, size_t> cases[] = {
      {"e220" + hash, 0},
      {"e211" + hash, 1},
      {"f871" + Empties(4) + hash + Empties(4) + hash + Empties(6) + hash, 2},
  };
  for (const auto& [blob, children] : cases) {
    size_t count = 0;
    ForGatherChildren(FromHex(blob), [&](const Hash&) { ++count; });
    EXPECT_EQ(count, children) << blob;
  }
}

TEST(Trie, StoresASmallRootButNoEmbeddedNode) {
  Trie trie = TrieOf({{{0x12}, {0xAA}}, {{0x13}, {0xBB}}});
  const auto [root, nodes] = trie.Commit(true);
  EXPECT_EQ(root, HexToHash("e451d710a0c749382aaa87a9b7a83d5a9e7b03cf8270512b75e72226fd1de948"));
  // Both leaves are short enough to lie inside their parent, so the root is the one node to store.
  // It gets a hash however small it is.
  EXPECT_EQ(nodes->Size(), (NodeSet::Counts{.Updates = 1}));
  EXPECT_THAT(nodes->Leaves(), IsEmpty());
  EXPECT_EQ(trie.Hash(), root);
}

TEST(Trie, CommitsNothingUnchangedAndRefusesUseAfterwards) {
  TestDatabase db;
  Trie trie = db.Open(db.Store(kTwoLeaves));
  ASSERT_OK(trie.Update(Bytes{0x12}, Long(1)));
  ASSERT_OK(trie.Delete(Bytes{0x14}));
  // Writing the value already there and deleting an absent key leave no node changed, so there is
  // no node set at all.
  EXPECT_FALSE(trie.Commit(false).Nodes);
  // The root, the branch and the leaf of 0x12 were loaded. Looking for 0x14 ends at an empty child
  // of the branch and loads nothing more.
  EXPECT_EQ(trie.Witness().size(), 3);

  EXPECT_THAT(trie.Update(Bytes{1}, Bytes{1}), FailsWith(ErrCommitted));
  EXPECT_THAT(trie.NodeIterator(), FailsWith(ErrCommitted));
  EXPECT_THAT(trie.Prove({}, *db.Disk), FailsWith(ErrCommitted));

  const test::LogCapture logs;
  // Takes the current logger before it is replaced. Being declared after `logs`, it puts that
  // logger back before `logs` goes away.
  const Defer restore([root = log::Root()] { log::SetDefault(root); });
  log::SetDefault(logs.Logger());
  // `MustGet` has no way to return an error, so it logs the failure and gives an empty value.
  EXPECT_THAT(trie.MustGet(Bytes{0x12}), IsEmpty());
  EXPECT_THAT(logs.Text(), HasSubstr(R"(in Trie.Get" err="trie is already committed")"));

  // A reset makes the trie usable again, but as an empty one.
  trie.Reset();
  EXPECT_THAT(trie.Get(Bytes{0x12}), Gives(IsEmpty()));
}

TEST(Trie, NamesAMissingNode) {
  TestDatabase db;
  EXPECT_THAT(Trie::Open(TrieID(MaxHash), db.Nodes),
              FailsWith(fmt::format("missing trie node {0:x} (path ) state {0} is not available, "
                                    "not found",
                                    MaxHash)));
  const Hash root = db.Store(kTwoLeaves);
  EXPECT_THAT(
      Trie::Open(StorageTrieID(root, root, MaxHash), db.Nodes),
      FailsWith(fmt::format("missing trie node {:x} (owner {:x}) (path ) <nil>", MaxHash, root)));
}

TEST(Trie, StaysAsItWasWhenADeleteCannotLoadTheSibling) {
  TestDatabase db;
  const Hash root = db.Store(kTwoLeaves);
  // Deleting 0x12 leaves the branch with one child, which must be loaded to be merged into a short
  // node. That child is the one removed here.
  ASSERT_OK(db.Disk->Delete(HashAt(db.Open(root), {1, 3})));

  Trie trie = db.Open(root);
  const Status deleted = trie.Delete(Bytes{0x12});
  ASSERT_THAT(deleted, Fails());
  EXPECT_THAT(deleted.error().As<MissingNodeError>()->Path, ElementsAre(1, 3));
  EXPECT_EQ(trie.Hash(), root);

  ASSERT_OK(trie.Update(Bytes{0x14}, Long(3)));
  // The failed deletion must not leave a record that the leaf of 0x12 is gone, or this commit
  // would delete a node that is still in use.
  EXPECT_EQ(trie.Commit(false).Nodes->Size().Deletes, 0);
}

TEST(Trie, GetsNodesByPath) {
  TestDatabase db;
  Trie trie = db.Open(db.Store(kTwoLeaves));
  const NodeLookup root = Must(trie.GetNode({}));
  EXPECT_EQ(Keccak256(root.Blob), trie.Hash());
  EXPECT_EQ(root.Resolved, 1);
  // Three nodes lie on this path but two are counted, since opening the trie has already loaded
  // the root.
  EXPECT_EQ(Must(trie.GetNode(Bytes{0x00, 0x13})).Resolved, 2);
  EXPECT_TRUE(Must(trie.GetNode(Bytes{0x00, 0x14})).Blob.empty());

  ASSERT_OK(trie.Update(Bytes{0x14}, Long(3)));
  // The update drops the hash of the root, and a node without a hash has no stored form to return
  // until the trie is hashed again.
  EXPECT_THAT(trie.GetNode({}), FailsWith("non-consensus node"));
}

TEST(NodeIterator, VisitsAValueBeforeItsSiblingsAndSkipsSubtrees) {
  Trie trie = TrieOf({{{0x10}, {1}}, {{0x10, 0x00}, {2}}, {{0x20}, Long(3)}});
  // Passing false to `Next` when the iterator stands on `skipped` keeps it from descending there.
  // Paths are in nibbles, a closing 10 marks a value, and a # marks a node that has its own hash.
  const auto walk = [&](const Bytes& skipped) {
    std::vector<std::string> paths;
    for (NodeIterator nodes = Must(trie.NodeIterator());
         nodes.Next(!Equal(nodes.Path(), skipped));) {
      paths.push_back(Bytes2Hex(nodes.Path()) + (nodes.Hash().IsZero() ? "" : "#"));
    }
    return paths;
  };
  EXPECT_THAT(walk({9}),
              ElementsAre("#", "01", "0100", "010010", "010000", "0100000010", "02#", "020010"));
  // Leaving out the subtree at 1 goes straight to 2. The path 9 in the walk before occurs nowhere,
  // so that walk is complete.
  EXPECT_THAT(walk({1}), ElementsAre("#", "01", "02#", "020010"));

  NodeIterator nodes = Must(trie.NodeIterator(Bytes{0x10, 0x00}));
  ASSERT_TRUE(nodes.Next());
  ASSERT_TRUE(nodes.Leaf());
  // The nodes between the root and this leaf are embedded and have no hash, so the nearest hashed
  // parent is the root, and its blob alone is the proof.
  EXPECT_EQ(nodes.Parent(), trie.Hash());
  ASSERT_EQ(nodes.LeafProof().size(), 1);
  EXPECT_EQ(Keccak256(nodes.LeafProof()[0]), trie.Hash());
}

TEST(NodeIterator, GoesOnOnceAResolverHasTheMissingNode) {
  TestDatabase db;
  const Hash root = db.Store(kTwoLeaves);
  const Hash branch = HashAt(db.Open(root), {1});
  const Bytes blob = Must(db.Disk->Get(branch));
  ASSERT_OK(db.Disk->Delete(branch));

  // An empty start meets the gap while walking, and 0x13 while seeking. In both cases the iterator
  // is still created, and the error appears once `Next` returns false.
  for (const Bytes& start : {Bytes(), Bytes{0x13}}) {
    NodeIterator nodes = Must(db.Open(root).NodeIterator(start));
    while (nodes.Next()) {
    }
    EXPECT_THAT(nodes.Error(), FailsWith(HasSubstr("(path 01)")));

    // The answer for any other node doesn't decode, which leaves it to the database.
    nodes.AddResolver(
        [&](const Hash&, ByteView, const Hash& hash) { return hash == branch ? blob : Bytes{1}; });
    // `Next` tries the failed step again instead of ending for good: the walk goes on at the
    // branch, and the seek arrives at its leaf.
    ASSERT_TRUE(nodes.Next());
    EXPECT_EQ(CopyBytes(nodes.Path()), (start.empty() ? Bytes{1} : Bytes{1, 3}));
    EXPECT_OK(nodes.Error());
    EXPECT_FALSE(nodes.NodeBlob().empty());
  }
}

TEST(StackTrie, RefusesKeysOutOfOrderAndStaysAsItWas) {
  StackTrie stack;
  // The key is compared with the last one, which is empty at first, so an empty key doesn't ascend
  // even in a new trie.
  EXPECT_THAT(stack.Update({}, Long(1)), FailsWith("non-ascending key order"));
  ASSERT_OK(stack.Update(Bytes{0x12}, Long(1)));
  // The refused key must not count as the last one, because 0x13 is inserted with a proper value
  // further down.
  EXPECT_THAT(stack.Update(Bytes{0x13}, {}), FailsWith("trying to insert empty (deletion)"));
  EXPECT_THAT(stack.Update(Bytes{0x12}, Long(1)), FailsWith("non-ascending key order"));
  EXPECT_THAT(stack.Update(Bytes{0x12, 0}, Long(1)),
              FailsWith("Trying to insert into existing key"));
  ASSERT_OK(stack.Update(Bytes{0x13}, Long(2)));

  EXPECT_EQ(stack.Hash(), TrieOf(kTwoLeaves).Hash());
  // Hashing closes the trie to updates until `Reset`, while asking for the hash again gives the
  // same answer.
  EXPECT_THAT(stack.Update(Bytes{0x14}, Long(1)), FailsWith("trying to insert into hash"));
  EXPECT_EQ(stack.Hash(), TrieOf(kTwoLeaves).Hash());
  stack.Reset();
  EXPECT_EQ(stack.Hash(), chain::EmptyRootHash);
}

TEST(StateTrie, HoldsAccountsAndSlotsAndRecordsTheKeysThatStay) {
  TestDatabase db({.Preimages = true});
  const Address kept = HexToAddress("01");
  const Address deleted = HexToAddress("02");
  const chain::StateAccount account{.Nonce = 7};
  const Bytes slot = {5};

  StateTrie trie = Must(StateTrie::Open(StateTrieID(chain::EmptyRootHash), db.Nodes));
  ASSERT_OK(trie.UpdateAccount(kept, account));
  ASSERT_OK(trie.UpdateAccount(deleted, account));
  // The deletion also drops the noted key, so after the commit the address of `deleted` can't be
  // found by its hash.
  ASSERT_OK(trie.DeleteAccount(deleted));
  EXPECT_EQ(trie.GetKey(Keccak256(kept)), CopyBytes(kept));

  // A copy knows what its source wrote, and records what it writes itself only when committed.
  StateTrie copy = trie.Copy();
  ASSERT_OK(copy.UpdateStorage(kept, slot, Bytes{1, 2}));
  // Slots are stored RLP encoded: 0x82 announces two bytes. `GetStorage` takes that header off
  // again.
  EXPECT_THAT(CopyBytes(copy.MustGet(slot)), ElementsAre(0x82, 1, 2));
  EXPECT_THAT(CopyBytes(Must(copy.GetStorage(kept, slot))), ElementsAre(1, 2));
  EXPECT_EQ(copy.GetKey(Keccak256(kept)), CopyBytes(kept));
  EXPECT_THAT(trie.GetKey(Keccak256(slot)), IsEmpty());
  copy.Commit(false);
  // The copy's commit writes its keys to the shared database, where `trie` now finds the slot key
  // although it doesn't hold the slot.
  EXPECT_EQ(trie.GetKey(Keccak256(slot)), CopyBytes(slot));

  trie = Must(StateTrie::Open(StateTrieID(db.Update(trie.Commit(true))), db.Nodes));
  EXPECT_EQ(Must(trie.GetAccount(kept)), account);
  EXPECT_EQ(Must(trie.GetAccount(deleted)), std::nullopt);
  EXPECT_EQ(trie.GetKey(Keccak256(kept)), CopyBytes(kept));
  EXPECT_THAT(trie.GetKey(Keccak256(deleted)), IsEmpty());
}

TEST(NodeSet, MergesWithExactCountsAndPutsChildrenFirst) {
  const Node node{MaxHash, Blob(Bytes{1})};
  NodeSet first({});
  first.AddNode(Bytes{0}, Node());
  first.AddNode({}, node);
  NodeSet second({});
  for (const Bytes& path : {Bytes{0}, Bytes{1}, Bytes{0, 1}}) {
    second.AddNode(path, node);
  }
  // A set belongs to one owner, here the zero hash, so nodes of another owner are refused.
  EXPECT_THAT(first.Merge(MaxHash, second.Nodes()), FailsWith(HasSubstr("not mergeable 0000")));

  MergedNodeSet merged(first);
  ASSERT_OK(merged.Merge(second));
  const NodeSet& set = merged.Sets.at(Hash());
  // `first` has one deletion and one update. The update for path 0 replaces the deletion, and two
  // new paths come in, which makes four updates and no deletion left in the count.
  EXPECT_EQ(set.Size(), (NodeSet::Counts{.Updates = 4}));

  std::vector<std::string> paths;
  set.ForEachWithOrder([&](ByteView path, const Node&) { paths.push_back(Bytes2Hex(path)); });
  // This is descending path order. A prefix sorts before its extensions, so going backwards puts
  // each child ahead of its parent.
  EXPECT_THAT(paths, ElementsAre("01", "0001", "00", ""));
}

TEST(StateSet, CountsKeysAndValues) {
  const StateSet states{{{Address(), Bytes(70)}},
                        {{Address(), {{Hash(), Bytes(3)}, {MaxHash, Bytes(33)}}}}};
  // The account counts 20 + 70 = 90 bytes, and the storage 20 for the address again plus 32 + 3
  // and 32 + 33 for the slots, which is 120.
  EXPECT_EQ(states.Size(), StorageSize(210));
}

}  // namespace
}  // namespace cv::trie
