/*
 * Runs shared JSON vectors against the trie, the stack trie and the compact key encoding. Each
 * root vector is replayed as a list of writes into a Trie, and the entries left at the end are fed
 * to a StackTrie, which must reach the same root. The last test derives the neighbours of a key
 * from iteration alone.
 */
#include "support/vectors.h"

#include "fixture.h"
#include "trie/stack_trie.h"

namespace cv::trie {
namespace {

Bytes Parse(std::string_view text) { return HasHexPrefix(text) ? FromHex(text) : Text(text); }

// The input is either an array of pairs or an object, and the loop for the other form finds
// nothing. Array order is kept, because a later write may replace an earlier one.
std::vector<std::pair<Bytes, Bytes>> WritesOf(const json::Value& input) {
  std::vector<std::pair<Bytes, Bytes>> writes;
  for (const json::Value& pair : input.Elements()) {
    writes.emplace_back(Parse(pair.At(0).Text()), Parse(pair.At(1).Text()));
  }
  for (const json::Member& member : input.Members()) {
    writes.emplace_back(Parse(member.Key), Parse(member.Value.Text()));
  }
  return writes;
}

// Comparing neighbours is enough because the entries are sorted: whatever sorts between a key and
// its extension also extends that key. With "do", "dog" and "dot", the pair "do" and "dog" already
// gives the answer.
bool IsPrefixFree(const Entries& entries) {
  const auto extends = [](const auto& a, const auto& b) { return HasPrefix(b.first, a.first); };
  return std::ranges::adjacent_find(entries, extends) == entries.end();
}

TEST(Vectors, GiveTheirRoots) {
  CV_REQUIRE_VECTORS();
  size_t cases = 0;
  for (const std::string file :
       {"ordered", "ordered_secure", "anyorder", "anyorder_secure", "hex_secure"}) {
    for (const auto& [name, vector] : test::LoadVectors("trie/" + file + ".json").Members()) {
      SCOPED_TRACE(fmt::format("{} {}", file, name));
      ++cases;

      Trie trie;
      for (const auto& [key, value] : WritesOf(vector["in"])) {
        ASSERT_OK(trie.Update(file.ends_with("secure") ? CopyBytes(Keccak256(key)) : key, value));
      }
      EXPECT_EQ(trie.Hash().Hex(), vector["root"].Text());

      if (const Entries entries = EntriesOf(trie); IsPrefixFree(entries)) {
        StackTrie stack;
        for (const auto& [key, value] : entries) {
          ASSERT_OK(stack.Update(key, value));
        }
        EXPECT_EQ(stack.Hash().Hex(), vector["root"].Text());
      }
    }
  }
  // Guards against vector files that load with cases missing, which the loops alone would pass.
  EXPECT_EQ(cases, 25);
}

TEST(Vectors, GiveTheirCompactKeys) {
  CV_REQUIRE_VECTORS();
  for (const auto& [name, vector] : test::LoadVectors("trie/hex_prefix.json").Members()) {
    Bytes nibbles;
    for (const json::Value& nibble : vector["seq"].Elements()) {
      nibbles.push_back(std::stoi(nibble.String()));
    }
    if (vector["term"].IsTrue()) {
      nibbles.push_back(kTerminator);
    }

    const Bytes compact = FromHex(vector["out"].Text());
    EXPECT_EQ(HexToCompact(nibbles), compact) << name;
    EXPECT_EQ(CopyBytes(CompactToHex(compact)), nibbles) << name;
  }
}

TEST(Vectors, GiveTheKeysAroundAProbe) {
  CV_REQUIRE_VECTORS();
  const json::Value vector = test::LoadVectors("trie/next_prev.json")["basic"];
  Trie trie;
  for (const json::Value& key : vector["in"].Elements()) {
    ASSERT_OK(trie.Update(AsBytes(key.Text()), AsBytes(key.Text())));
  }

  for (const json::Value& probe : vector["tests"].Elements()) {
    const Bytes key = Text(probe.At(0).Text());
    Entries before = EntriesOf(trie);
    Entries after = EntriesOf(trie, key);
    // Iteration from the key includes the key itself, so it is in neither set once erased below.
    // For keys a, c, e and probe c, this leaves a before and e after.
    std::erase_if(before, [&](const auto& entry) { return after.contains(entry.first); });
    after.erase(key);

    EXPECT_EQ(before.empty() ? "" : AsText(before.rbegin()->first), probe.At(1).Text());
    EXPECT_EQ(after.empty() ? "" : AsText(after.begin()->first), probe.At(2).Text());
  }
}

}  // namespace
}  // namespace cv::trie
