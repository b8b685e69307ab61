/*
 * Drives a `Trie` with random operations and compares it with a `std::map` that undergoes the same
 * ones. `Dice` supplies the keys, values and choices from a seed. `CheckAgainst` compares the
 * hash, the iteration and the range proofs, `CheckStackTrie` builds the same trie in key order,
 * and `Apply` keeps a store of nodes by path from what commits report. The last test lets threads
 * change and hash their own copies of one trie.
 */
#include <random>
#include <thread>

#include "fixture.h"
#include "trie/proof.h"
#include "trie/stack_trie.h"

namespace cv::trie {
namespace {

using Blobs = std::map<Bytes, Bytes>;  ///< By path.

/// The stored nodes of a trie that is built afresh.
Blobs NodesOf(const Entries& entries) {
  Blobs blobs;
  // Committing an empty trie yields no node set, and the result is then an empty map.
  if (const auto nodes = TrieOf(entries).Commit(false).Nodes) {
    for (const auto& [path, node] : nodes->Nodes()) {
      blobs[Text(path)] = CopyBytes(node.Blob);
    }
  }
  return blobs;
}

/// Few distinct nibbles and short values bring up every shape of node.
class Dice {
 public:
  Dice(uint64_t seed, bool same_length) : random_(seed), same_length_(same_length) {}

  size_t Below(size_t bound) { return random_() % bound; }

  Bytes Key(size_t length) {
    constexpr uint8_t kAlphabet[] = {0x00, 0x01, 0x10, 0xF1};
    Bytes key(length);
    std::ranges::generate(key, [&] { return kAlphabet[Below(4)]; });
    return key;
  }

  // Keys of one length give 4 * 4 * 4 = 64 possibilities, and lengths 0 to 3 give 1 + 4 + 16 + 64
  // = 85. In the second case one key can be a prefix of another, which puts values into branches.
  Bytes Key() { return Key(same_length_ ? 3 : Below(4)); }
  // At least one byte long, so an update is not a deletion. Half of the values have at most 3
  // bytes, which favours embedded nodes, and the others up to 70.
  Bytes Value() { return Bytes(1 + Below(Below(2) == 0 ? 3 : 70), Below(256)); }

 private:
  std::mt19937_64 random_;
  bool same_length_;
};

void CheckRangeProof(Trie& trie, const Entries& model, Dice& dice) {
  // The model must not be empty. `last` is a key it holds, so the range has at least one entry,
  // while `first` may be absent from the trie. Both have the same length because the verifier
  // refuses edges that differ in length.
  const Bytes last = std::next(model.begin(), dice.Below(model.size()))->first;
  const Bytes first = std::min(dice.Key(last.size()), last);
  std::vector<Bytes> keys;
  std::vector<Bytes> values;
  for (auto entry = model.lower_bound(first); entry != model.upper_bound(last); ++entry) {
    keys.push_back(entry->first);
    values.push_back(entry->second);
  }

  storage::MemoryStore proof;
  ASSERT_OK(trie.Prove(first, proof));
  ASSERT_OK(trie.Prove(last, proof));
  // Captures by reference, so each call sees the proof, keys and values as they have been altered
  // since.
  const auto verify = [&] { return VerifyRangeProof(trie.Hash(), first, keys, values, &proof); };
  EXPECT_THAT(verify(), Gives(last != model.rbegin()->first));

  for (const auto nodes = proof.NewIterator({}, {}); nodes->Next();) {
    Bytes damaged = CopyBytes(nodes->Value());
    // The mask lies between 1 and 255, so the byte does change.
    damaged[dice.Below(damaged.size())] ^= 1 + dice.Below(255);
    ASSERT_OK(proof.Put(nodes->Key(), damaged));
    EXPECT_THAT(verify(), FailsWith(HasSubstr("bad proof node")));
    ASSERT_OK(proof.Delete(nodes->Key()));
    EXPECT_THAT(verify(), FailsWith(HasSubstr("missing")));
    // Puts the node back before the next is tried, so a single node is at fault each time.
    ASSERT_OK(proof.Put(nodes->Key(), nodes->Value()));
  }

  const size_t victim = dice.Below(keys.size());
  values[victim].push_back(1);
  EXPECT_THAT(verify(), Fails());
  // The last key is spared because it is the right edge: without it the claim would be a shorter
  // range with another edge, not one with a gap.
  if (victim + 1 < keys.size()) {
    keys.erase(keys.begin() + victim);
    values.erase(values.begin() + victim);
    EXPECT_THAT(verify(), FailsWith(HasSubstr("invalid proof")));
  }
}

void CheckAgainst(const Entries& model, Trie& trie, Dice& dice) {
  EXPECT_EQ(trie.Hash(), TrieOf(model).Hash());
  EXPECT_EQ(EntriesOf(trie), model);

  const Bytes start = dice.Key();
  EXPECT_EQ(EntriesOf(trie, start), Entries(model.lower_bound(start), model.end()));
  if (model.empty()) {
    return;
  }

  storage::MemoryStore proof;
  ASSERT_OK(trie.Prove(start, proof));
  // Without keys the claim is that nothing lies at or after `start`, which holds only if the
  // greatest key is below it.
  EXPECT_EQ(VerifyRangeProof(trie.Hash(), start, {}, {}, &proof).has_value(),
            model.rbegin()->first < start);
  CheckRangeProof(trie, model, dice);
}

void CheckStackTrie(const Entries& model) {
  Blobs reported;
  StackTrie stack([&](ByteView path, const Hash& hash, ByteView blob) {
    EXPECT_EQ(hash, Keccak256(blob));
    // The insertion fails if a path is reported twice.
    EXPECT_TRUE(reported.emplace(CopyBytes(path), CopyBytes(blob)).second);
  });
  for (const auto& [key, value] : model) {
    ASSERT_OK(stack.Update(key, value));
  }
  // Hashing completes the stack trie and reports the nodes still open, the root among them, so it
  // has to precede the comparison of blobs.
  EXPECT_EQ(stack.Hash(), TrieOf(model).Hash());
  EXPECT_EQ(reported, NodesOf(model));
}

/// Does to `stored` what a database that keys nodes by path would.
void Apply(const NodeSet& nodes, Blobs& stored) {
  for (const auto& [path, node] : nodes.Nodes()) {
    if (node.IsDeleted()) {
      // A deletion must name a node that was stored; one reported for an unknown path erases
      // nothing and fails here.
      EXPECT_EQ(stored.erase(Text(path)), 1);
    } else {
      stored[Text(path)] = CopyBytes(node.Blob);
    }
  }
}

TEST(Trie, BehavesAsAMapDoes) {
  for (uint64_t seed = 0; seed < 24 && !HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    const bool same_length = seed % 2 == 0;
    Dice dice(seed, same_length);
    TestDatabase db;
    Blobs stored;
    Entries model, model_of_copy;
    Trie trie, copy;

    for (int step = 0; step < 1200; ++step) {
      const Bytes key = dice.Key();
      const size_t roll = dice.Below(100);
      // The trie grows and shrinks by turns, down to nothing.
      if (roll < (step / 300 % 2 == 0 ? 60 : 2)) {
        // The assignment yields the stored value, so model and trie get the same bytes.
        ASSERT_OK(trie.Update(key, model[key] = dice.Value()));
      } else if (roll < 80) {
        ASSERT_OK(trie.Delete(key));
        model.erase(key);
      } else if (roll < 90) {
        EXPECT_EQ(CopyBytes(Must(trie.Get(key))), model.contains(key) ? model[key] : Bytes());
      } else if (roll < 93) {
        CheckAgainst(model, trie, dice);
      } else if (roll < 95) {
        // The old copy is checked just before it is replaced, when the trie has changed the most
        // since. A write that leaked into shared nodes would show here.
        CheckAgainst(model_of_copy, copy, dice);
        copy = trie;
        model_of_copy = model;
      } else {
        const CommitResult commit = trie.Commit(false);
        Apply(commit.Nodes.value_or(NodeSet({})), stored);
        EXPECT_EQ(stored, NodesOf(model));
        // A committed trie refuses further use, so the test goes on with one opened at the new
        // root, which loads its nodes from the database.
        trie = db.Open(db.Update(commit));
        // A stack trie refuses a key that extends the one before it, which mixed lengths would
        // produce.
        if (same_length) {
          CheckStackTrie(model);
        }
      }
    }
  }
}

TEST(Trie, CopiesWorkOnThreadsOfTheirOwn) {
  Entries entries;
  for (int i = 0; i < 2000; ++i) {
    entries[CopyBytes(Keccak256(Text(std::to_string(i))))] = Long(i);
  }
  // The copies share nodes whose hashes are not yet computed, so four threads hash the same nodes
  // at once.
  const Trie unhashed = TrieOf(entries);

  std::vector<std::jthread> threads;
  for (uint8_t i = 0; i < 4; ++i) {
    threads.emplace_back([i, trie = unhashed, entries]() mutable {
      // Takes entry 0, 500, 1000 or 1500, so each thread ends up with a different trie.
      const Bytes key = std::next(entries.begin(), 500 * i)->first;
      EXPECT_OK(trie.Delete(key));
      entries.erase(key);

      StackTrie stack;
      for (const auto& [each, value] : entries) {
        EXPECT_OK(stack.Update(each, value));
      }
      EXPECT_EQ(trie.Hash(), stack.Hash());
    });
  }
}

}  // namespace
}  // namespace cv::trie
