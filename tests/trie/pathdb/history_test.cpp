/*
 * Pins down the state histories of the path database, which hold the values accounts and slots had
 * before each update. `Sample` feeds the first two tests: one compares its encoding byte by byte
 * and decodes it back, the other damages one byte or length at a time and expects a distinct
 * message. The third fills a database through `Update` and `Commit` and then queries histories by
 * id, getting block numbers back. The last hands `ReplayBackwards` histories that contradict the
 * state they are applied to.
 */
#include "../fixture.h"
#include "chain/state_account.h"
#include "trie/triedb/pathdb/database.h"
#include "trie/triedb/pathdb/history_inspection.h"
#include "trie/triedb/pathdb/replay.h"

namespace cv::pathdb {
namespace {

using testing::ElementsAre;

Address AddressOf(uint8_t n) { return BytesTo<Address>(Bytes{n}); }
Hash SlotOf(uint8_t n) { return BytesToHash(Bytes{n}); }

trie::StateSet Sample() {
  // The keys are listed in descending order while the encoded index is expected in ascending
  // order. Account 3 and slot 2 of account 1 have empty values, so zero lengths are covered too.
  return {.Accounts = {{AddressOf(3), {}}, {AddressOf(2), {0xb0}}, {AddressOf(1), {0xa0, 0xa1}}},
          .Storages = {{AddressOf(1), {{SlotOf(2), {}}, {SlotOf(1), {0x11}}}},
                       {AddressOf(2), {{SlotOf(1), {0x21, 0x22}}}}}};
}

TEST(History, HasAFixedFormat) {
  const EncodedStates encoded = Must(EncodeStates(Sample()));
  // One account entry takes 33 bytes: 20 for the address, 1 for the data length, then 4 each for
  // the data offset, the index of its first slot and its number of slots.
  const auto account = [](int key, int length, int offset, int first_slot, int slots) {
    return fmt::format("{:040x}{:02x}{:08x}{:08x}{:08x}", key, length, offset, first_slot, slots);
  };
  // One slot entry takes 37 bytes: 32 for the key, 1 for the length and 4 for the offset.
  const auto slot = [](int key, int length, int offset) {
    return fmt::format("{:064x}{:02x}{:08x}", key, length, offset);
  };
  EXPECT_EQ(Bytes2Hex(encoded.AccountIndex),
            account(1, 2, 0, 0, 2) + account(2, 1, 2, 2, 1) + account(3, 0, 3, 0, 0));
  // Offsets run on across accounts: slot 1 of account 2 starts at 1, right after the single byte
  // 0x11 of account 1. Slot keys need to ascend only within their account.
  EXPECT_EQ(Bytes2Hex(encoded.StorageIndex), slot(1, 1, 0) + slot(2, 0, 1) + slot(1, 2, 1));
  EXPECT_EQ(Bytes2Hex(encoded.AccountData), "a0a1b0");
  EXPECT_EQ(Bytes2Hex(encoded.StorageData), "112122");

  const trie::StateSet decoded = Must(DecodeStates(encoded));
  EXPECT_TRUE(decoded.Accounts == Sample().Accounts && decoded.Storages == Sample().Storages);
  // The length field is a single byte, so 255 is the longest value that fits and 256 must be
  // refused rather than wrap to 0.
  EXPECT_THAT(EncodeStates({.Accounts = {{Address(), Bytes(256)}}}), Fails());

  const HistoryMeta meta{SlotOf(1), SlotOf(2), 3};
  EXPECT_EQ(Bytes2Hex(meta.Encode()), fmt::format("00{:064x}{:064x}{:016x}", 1, 2, 3));
  EXPECT_THAT(HistoryMeta::Decode(meta.Encode()), Gives(meta));
  EXPECT_THAT(HistoryMeta::Decode({}), FailsWith("no version tag"));
  EXPECT_THAT(HistoryMeta::Decode(Bytes{1}), FailsWith("unknown version 1"));
  // A full record has 1 + 32 + 32 + 8 = 73 bytes. The zero first byte is a valid version, so only
  // the length is at fault here.
  EXPECT_THAT(HistoryMeta::Decode(Bytes(72)), FailsWith("invalid state history meta, len: 72"));
}

TEST(History, RefusesDamage) {
  // Positions follow from the entry widths. Byte 19 ends the first address, and setting it to 2
  // duplicates the second one; byte 24 is the low byte of the first data offset; 33 + 29 is the
  // high byte of the second entry's slot count. Clearing byte 31 of the storage index makes the
  // keys 0, 2, which do ascend, so a zero first key is itself refused.
  const std::pair<void (*)(EncodedStates&), std::string_view> cases[] = {
      {[](auto& e) { e.AccountIndex.clear(); }, "invalid account index, len: 0"},
      {[](auto& e) { e.StorageIndex.pop_back(); }, "invalid storage index, len: 110"},
      {[](auto& e) { e.AccountIndex[19] = 2; }, "account is not in order"},
      {[](auto& e) { e.AccountIndex[24] = 1; }, "account data buffer is gaped"},
      {[](auto& e) { e.AccountData.pop_back(); }, "account data buffer is corrupted"},
      {[](auto& e) { e.AccountIndex[25] = 0xff; }, "storage index buffer is gapped"},
      {[](auto& e) { e.AccountIndex[33 + 29] = 0xff; }, "storage index buffer is corrupted"},
      {[](auto& e) { e.StorageIndex[31] = 0; }, "storage slot is not in order"},
      {[](auto& e) { e.StorageIndex[36] = 1; }, "storage data buffer is gapped"},
      {[](auto& e) { e.StorageData.pop_back(); }, "storage data buffer is corrupted"},
  };
  for (const auto& [damage, message] : cases) {
    EncodedStates encoded = Must(EncodeStates(Sample()));
    damage(encoded);
    EXPECT_THAT(DecodeStates(encoded), FailsWith(message));
  }
}

TEST(History, InspectionLeavesOutTheNewest) {
  triedb::Database db = NewTrieDatabase(
      storage::NewDatabase(std::make_shared<storage::MemoryStore>(), ""), {.StateHistory = 8});
  // Zero bounds mean the oldest and newest available, which on an empty database come out as 1 and
  // 0.
  EXPECT_THAT(db.AccountHistory({}, 0, 0), FailsWith("range is invalid, first: 1, last: 0"));
  EXPECT_THAT(db.HistoryRange(), FailsWith("state history not found 1"));

  // Even ids write address 0 and odd ones address 1, with the id as the value, so each origin
  // tells which update it came from. Blocks are the id plus 100, which keeps the two numberings
  // apart.
  for (uint8_t id = 1; id <= 10; ++id) {
    auto states = std::make_shared<trie::StateSet>();
    states->Accounts[AddressOf(id % 2)] = {id};
    states->Storages[AddressOf(id % 2)][SlotOf(1 + id % 3)] = {id, id};
    ASSERT_OK(db.Update(SlotOf(id), SlotOf(id - 1), 100 + id, {}, states));
  }
  ASSERT_OK(db.Commit(SlotOf(10), false));

  // Of ten histories the limit of 8 keeps 3 to 10, and the newest is left out, so the range ends
  // at block 109.
  EXPECT_THAT(db.HistoryRange(), Gives(Range{103, 109}));
  EXPECT_THAT(db.AccountHistory({}, 5, 5), FailsWith("range is invalid, first: 5, last: 5"));

  const HistoryStats account = Must(db.AccountHistory(AddressOf(0), 1, 99));
  EXPECT_EQ(std::pair(account.Start, account.End), std::pair(103UL, 109UL));
  EXPECT_THAT(account.Blocks, ElementsAre(104, 106, 108));
  EXPECT_THAT(account.Origins, ElementsAre(Bytes{4}, Bytes{6}, Bytes{8}));
  // Slot 1 is written when the id divides by 3, and address 1 when it is odd: ids 3 and 9.
  // Starting from 4 leaves only 9.
  EXPECT_THAT(Must(db.StorageHistory(AddressOf(1), SlotOf(1), 4, 0)).Origins,
              ElementsAre(Bytes{9, 9}));
}

TEST(History, ReplayRefusesOneThatDoesntFitTheState) {
  trie::TestDatabase db;
  const Address held = AddressOf(1);
  const chain::StateAccount account{.Root = db.Store({{CopyBytes(SlotOf(1)), trie::Long(1)}})};
  const Hash root = db.Store({{CopyBytes(Keccak256(held)), chain::AccountRLP(account)}});

  // In turn: an account to delete that the state lacks; a deletion that leaves a slot behind; a
  // deleted account whose slot would get a value; an account reset to another storage root without
  // its slots; and an unchanged account, which leaves the root as it was instead of the empty one
  // the history names.
  const std::pair<trie::StateSet, std::string> cases[] = {
      {{.Accounts = {{AddressOf(2), {}}}}, "failed to revert state, err: account is non-existent"},
      {{.Accounts = {{held, {}}}}, "failed to clear storage trie"},
      {{.Accounts = {{held, {}}}, .Storages = {{held, {{SlotOf(1), {1}}}}}},
       "expect storage deletion"},
      {{.Accounts = {{held, chain::SlimAccountRLP({})}}}, "failed to reset storage trie"},
      {{.Accounts = {{held, chain::SlimAccountRLP(account)}}}, "failed to revert state, want 0x"},
  };
  for (const auto& [states, message] : cases) {
    EXPECT_THAT(ReplayBackwards(db.Nodes, {{chain::EmptyRootHash, root}, states}),
                FailsWith(HasSubstr(message)));
  }
}

}  // namespace
}  // namespace cv::pathdb
