/*
 * Checks that `VerifyRangeProof` refuses false ranges and malformed proofs with an error. Most
 * tests share a trie of three keys, whose proofs are gathered in a memory store that maps a node's
 * hash to its blob. The tests then vary one side at a time: the claimed keys and values, the
 * presence of a proof, or the blobs stored in it.
 */
#include "trie/proof.h"

#include "fixture.h"

namespace cv::trie {
namespace {

using List = std::vector<Bytes>;

// The keys share the nibbles 5, 5 and part at the third, so the trie is an extension over a branch
// with three leaves.
const Bytes kA = {0x55, 0x10};
const Bytes kB = {0x55, 0x20};
const Bytes kC = {0x55, 0x30};
const Entries kEntries = {{kA, Long(1)}, {kB, Long(2)}, {kC, Long(3)}};

TEST(VerifyRangeProof, RefusesWhatIsNotTheRange) {
  struct Case {
    Bytes First;
    List Keys;
    List Values;
    std::string Message;
  };
  const Case cases[] = {
      {kA, {kA}, {}, "inconsistent proof data, keys: 1, values: 0"},
      {kA, {kA, kA}, {Long(1), Long(1)}, "range is not monotonically increasing"},
      {kA, {kA}, {{}}, "range contains deletion"},
      {kC, {}, {}, "more entries available"},
      {kA, {kA}, {Long(9)}, "correct proof but invalid data"},
      {{0x55, 0x11}, {{0x55, 0x11}}, {Long(1)}, "the node is not contained in trie"},
      {kC, {kA, kB}, {Long(1), Long(2)}, "invalid edge keys"},
      {{0x55}, {kA}, {Long(1)}, "inconsistent edge keys"},
      {{0x10, 0}, {{0x20, 0}}, {Long(1)}, "empty range"},
      {{0x60, 0}, {{0x70, 0}}, {Long(1)}, "empty range"},
      {kB, {kA, kB, kC}, {Long(9), Long(2), Long(3)}, "range contains a key below its first key"},
  };

  // The proof covers each of the three keys, so a refusal below comes from the claimed range and
  // not from a node that is absent.
  Trie trie = TrieOf(kEntries);
  storage::MemoryStore proof;
  for (const auto& [key, value] : kEntries) {
    ASSERT_OK(trie.Prove(key, proof));
  }
  for (const auto& [first, keys, values, message] : cases) {
    EXPECT_THAT(VerifyRangeProof(trie.Hash(), first, keys, values, &proof), FailsWith(message));
  }
}

TEST(VerifyRangeProof, TakesOnlyTheWholeTrieWithoutAProof) {
  const auto verify = [](const List& keys, const List& values) {
    return VerifyRangeProof(TrieOf(kEntries).Hash(), {}, keys, values, nullptr);
  };
  // False means that no entries follow the range.
  EXPECT_THAT(verify({kA, kB, kC}, {Long(1), Long(2), Long(3)}), Gives(false));
  EXPECT_THAT(verify({kA, kB}, {Long(1), Long(2)}), FailsWith(HasSubstr("invalid proof, want")));

  // A key that cannot be inserted must not pass as proven.
  EXPECT_THAT(verify({{}, kA, kB, kC}, {Long(9), Long(1), Long(2), Long(3)}), Fails());
}

TEST(VerifyRangeProof, RefusesAnotherTriesNodeUnderTheRootHash) {
  storage::MemoryStore proof;
  Trie forged = TrieOf({{kA, Long(9)}});
  ASSERT_OK(forged.Prove(kA, proof));
  const Hash root = TrieOf(kEntries).Hash();
  // The forged node does hold kA with the claimed value. Only hashing the blob and comparing it
  // with the requested hash gives it away.
  ASSERT_OK(proof.Put(root, Must(proof.Get(forged.Hash()))));

  EXPECT_THAT(VerifyRangeProof(root, kA, List{kA}, List{Long(9)}, &proof),
              FailsWith(HasSubstr("bad proof node")));
}

TEST(VerifyRangeProof, AnswersIllFormedTriesWithAnError) {
  const std::string blobs[] = {
      "c28080",                           // An extension without key or child.
      "c400c22001",                       // An extension without a key.
      "c415c23501",                       // An extension over a leaf.
      "c22080",                           // A leaf without a value.
      "c6842055100001",                   // A leaf whose key is longer than ours.
      "d1" + Bytes2Hex(Bytes(17, 0x80)),  // A branch without children.
  };
  for (const std::string& hex : blobs) {
    const Bytes blob = FromHex(hex);
    // Storing the blob under its own hash gets it past the hash check, so that decoding and
    // walking it are what is tested.
    const Hash root = Keccak256(blob);
    storage::MemoryStore proof;
    ASSERT_OK(proof.Put(root, blob));

    // Here the only key is also the first one, while in the next call the range runs from kA to
    // kB. Each blob thus meets both a single edge and two different ones.
    EXPECT_THAT(VerifyRangeProof(root, kA, List{kA}, List{Long(1)}, &proof), Fails()) << hex;
    EXPECT_THAT(VerifyRangeProof(root, kA, List{kB}, List{Long(2)}, &proof), Fails()) << hex;
  }
}

}  // namespace
}  // namespace cv::trie
