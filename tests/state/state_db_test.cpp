/*
 * Checks the rules of StateDB that callers depend on: when accounts exist or are removed, what
 * hooks hear, how logs are numbered, what Prepare resets, how far a copy is independent, and how
 * conditions on accounts are checked. The tests act on state_ and use Finalise to end a
 * transaction or NextBlock to commit and reopen. The last test covers the printed form of the
 * access list and the transient storage.
 */
#include "chain/conditional.h"
#include "state/fixture.h"

namespace cv::state {
namespace {

using testing::ElementsAre;
using testing::Field;
using testing::StartsWith;
using Flags = AccessList::Flags;

TEST_F(StateTest, TellsAnAbsentAccountFromAnEmptyOne) {
  state_.CreateContract(kAlice);
  // Neither this nor CreateContract brings an absent account into being, whereas adding a balance
  // of 0 does. An absent account has zero hashes, an empty one the hashes of empty code and an
  // empty trie.
  state_.SelfDestruct(kAlice);
  EXPECT_FALSE(state_.Exist(kAlice));
  EXPECT_TRUE(state_.Empty(kAlice));
  EXPECT_EQ(state_.GetCodeHash(kAlice), Hash());
  EXPECT_EQ(state_.GetStorageRoot(kAlice), Hash());

  state_.AddBalance(kAlice, 0, kAnyReason);
  EXPECT_TRUE(state_.Exist(kAlice));
  EXPECT_TRUE(state_.Empty(kAlice));
  EXPECT_EQ(state_.GetCodeHash(kAlice), chain::EmptyCodeHash);
  EXPECT_EQ(state_.GetStorageRoot(kAlice), chain::EmptyRootHash);
}

TEST_F(StateTest, RemovesAnEmptyAccountOnlyIfTouchedAndAskedTo) {
  state_.CreateAccount(kAlice);
  state_.CreateAccount(kBob);
  // Passing false lets both empty accounts reach the database. NextBlock later passes true, and
  // then only a touched one is removed.
  state_ = Open(Must(state_.Commit(0, false)));

  state_.AddBalance(kAlice, 0, kAnyReason);
  // Subtracting 0 does not touch the account, unlike adding 0, so Bob stays.
  state_.SubBalance(kBob, 0, kAnyReason);
  NextBlock();
  EXPECT_FALSE(state_.Exist(kAlice));
  EXPECT_TRUE(state_.Exist(kBob));
}

TEST_F(StateTest, Selfdestruct6780SparesContractsOfEarlierTransactions) {
  state_.SetNonce(kAlice, 1);
  state_.CreateContract(kAlice);
  // This ends the transaction that created Alice, so she no longer counts as new, while Bob is
  // created after it.
  state_.Finalise(true);
  state_.SetNonce(kBob, 1);
  state_.CreateContract(kBob);

  state_.Selfdestruct6780(kAlice);
  state_.Selfdestruct6780(kBob);
  EXPECT_FALSE(state_.HasSelfDestructed(kAlice));
  EXPECT_TRUE(state_.HasSelfDestructed(kBob));
}

TEST_F(StateTest, ReportsChangesButNotTheirReverts) {
  StoreAlice();
  std::vector<std::string> heard;
  evm::Hooks hooks;
  hooks.OnBalanceChange = [&](auto&, const U256& from, const U256& to,
                              evm::BalanceChangeReason why) {
    heard.push_back(fmt::format("{} {}>{}", ReasonName(why), from, to));
  };
  hooks.OnNonceChange = [&](auto&, uint64_t from, uint64_t to) {
    heard.push_back(fmt::format("nonce {}>{}", from, to));
  };
  hooks.OnCodeChange = [&](auto&, const Hash& old_hash, ByteView from, auto&, ByteView to) {
    // The hook gets the hash of the replaced code, but the code itself arrives empty here, hence
    // "code >new" in the expected list.
    EXPECT_EQ(old_hash, Keccak256(AsBytes("old")));
    heard.push_back(fmt::format("code {}>{}", AsText(from), AsText(to)));
  };
  hooks.OnStorageChange = [&](auto&, auto&, const Hash& from, const Hash& to) {
    heard.push_back(fmt::format("slot {}>{}", from.ToU256(), to.ToU256()));
  };
  hooks.OnLog = [&](const chain::Log& log) { heard.push_back(fmt::format("log {}", log.Index)); };
  state_.SetLogger(&hooks);

  const evm::Revision start = state_.Snapshot();
  state_.SetNonce(kAlice, 2);
  state_.SetCode(kAlice, AsBytes("new"));
  // Slot 1 already holds 11, so this write changes nothing and no hook hears of it.
  state_.SetState(kAlice, Word(1), Word(11));
  state_.SetState(kAlice, Word(1), Word(12));
  state_.AddLog({});
  ASSERT_OK(state_.RevertToSnapshot(start));
  state_.SelfDestruct(kAlice);
  // The revert brought the balance back to 100, and SelfDestruct took it to 0. The 7 that arrive
  // afterwards are burnt when the transaction is finalised, which is a change of its own.
  state_.AddBalance(kAlice, 7, evm::BalanceMint);
  state_.Finalise(true);

  EXPECT_THAT(heard,
              ElementsAre("nonce 1>2", "code >new", "slot 11>12", "log 0",
                          "BalanceDecreaseSelfdestruct 100>0", "BalanceChangeReason(200) 0>7",
                          "BalanceDecreaseSelfdestructBurn 7>0"));
}

TEST_F(StateTest, NumbersLogsAcrossTransactions) {
  state_.SetTxContext(Word(0xa), 0);
  state_.AddLog({});
  state_.Finalise(true);
  state_.SetTxContext(Word(0xb), 1);
  const evm::Revision start = state_.Snapshot();
  state_.AddLog({.Address = kAlice});
  ASSERT_OK(state_.RevertToSnapshot(start));
  // The first transaction used index 0, and the reverted log had taken 1. The revert gives that
  // number back, so this log gets 1 again.
  state_.AddLog({.Address = kBob});

  const chain::Log expected{.Address = kBob,
                            .BlockNumber = 9,
                            .TxHash = Word(0xb),
                            .TxIndex = 1,
                            .BlockHash = Word(0x99),
                            .Index = 1};
  EXPECT_THAT(state_.GetLogs(Word(0xb), 9, Word(0x99)), ElementsAre(expected));
  // GetLogs has filled in the block number for the second transaction only, so the first log still
  // shows 0. This check therefore has to follow the one above.
  EXPECT_THAT(state_.Logs(), ElementsAre(Field(&chain::Log::BlockNumber, 0), expected));
}

TEST_F(StateTest, PrepareStartsAfreshButKeepsTheRefund) {
  const Address precompiles[] = {HexToAddress("0x01")};
  const chain::AccessTuple list[] = {{kBob, {Word(1)}}};
  const Address coinbase = HexToAddress("0xc0");
  state_.AddAddressToAccessList(kCarol);
  state_.SetTransientState(kCarol, Word(1), Word(1));
  state_.AddRefund(5);

  EXPECT_THAT(state_.Prepare({.IsEIP2929 = true, .IsEIP4762 = true}, kAlice, coinbase, {}, {}),
              FailsWith("eip2929 and eip4762 are both activated"));
  // The refused call returns before it clears anything, so the transient slot is still there.
  EXPECT_EQ(state_.GetTransientState(kCarol, Word(1)), Word(1));

  ASSERT_OK(state_.Prepare({.IsEIP2929 = true}, kAlice, coinbase, {}, precompiles, list));
  EXPECT_EQ(state_.GetTransientState(kCarol, Word(1)), Hash());
  // The sender is warm as an address, but none of its slots are. For Bob the access list names
  // slot 1, so both flags are set.
  EXPECT_EQ(state_.SlotInAccessList(kAlice, Word(1)), (Flags{true, false}));
  EXPECT_EQ(state_.SlotInAccessList(kBob, Word(1)), (Flags{true, true}));
  EXPECT_TRUE(state_.AddressInAccessList(precompiles[0]));
  EXPECT_FALSE(state_.AddressInAccessList(kCarol));
  EXPECT_FALSE(state_.AddressInAccessList(coinbase));

  // A subtraction that would go below zero is refused and leaves the 5 in place, and only Finalise
  // resets it.
  EXPECT_THAT(state_.SubRefund(6), FailsWith("Refund counter below zero (gas: 6 > refund: 5)"));
  EXPECT_EQ(state_.GetRefund(), 5);
  state_.Finalise(true);
  EXPECT_EQ(state_.GetRefund(), 0);
}

TEST_F(StateTest, ACopySharesNothingThatChanges) {
  StoreAlice();
  state_.SetState(kAlice, Word(2), Word(22));
  const Hash root = state_.IntermediateRoot(true);
  const evm::Revision start = state_.Snapshot();
  state_.SetState(kAlice, Word(2), Word(23));

  StateDB copy = state_.Copy();
  // A revision taken on the original is valid in the copy as well, and reverting there leaves the
  // 23 in the original.
  ASSERT_OK(copy.RevertToSnapshot(start));
  EXPECT_EQ(state_.GetState(kAlice, Word(2)), Word(23));
  EXPECT_NE(NextBlock(), root);

  // The original has been committed and reopened by now, and the copy must still be able to change
  // and commit by itself.
  copy.SetState(kAlice, Word(3), Word(33));
  StateDB committed = Open(Must(copy.Commit(0, true)));
  EXPECT_EQ(committed.GetState(kAlice, Word(2)), Word(22));
  EXPECT_EQ(state_.GetState(kAlice, Word(3)), Hash());
}

TEST_F(StateTest, ChecksKnownAccounts) {
  StoreAlice();
  const auto check = [&](const Address& address, const chain::KnownAccount& known) {
    return state_.CheckTransactionConditional({.KnownAccounts = {{address, known}}});
  };

  // Bob is absent, and GetStorageRoot would give the zero hash for him, yet the condition accepts
  // the root of an empty trie.
  EXPECT_OK(check(kBob, {.StorageRoot = chain::EmptyRootHash}));
  // Slot 2 was never written, so it matches an expected value of zero.
  EXPECT_OK(check(kAlice, {.StorageSlots = {{Word(1), Word(11)}, {Word(2), Hash()}}}));
  EXPECT_THAT(check(kAlice, {.StorageRoot = chain::EmptyRootHash}),
              FailsWith(StartsWith("failed account storage root constraint. Got 0x")));
  EXPECT_THAT(check(kAlice, {.StorageSlots = {{Word(1), Word(12)}}}),
              FailsWith(fmt::format("failed account storage slot key {} constraint. Got {}, "
                                    "Expected {}",
                                    Word(1), Word(11), Word(12))));

  // The 1000 slots and the account itself cost 1001, one above the limit. The slots would match,
  // as Bob has none and zero is expected, so only the cost can fail.
  chain::KnownAccount costly;
  for (uint64_t key = 0; key < 1000; ++key) {
    costly.StorageSlots[Word(key)] = {};
  }
  EXPECT_THAT(check(kBob, costly), FailsWith("conditional cost, 1001, exceeded max: 1000"));
}

TEST(PrettyPrint, ListsAddressesInOrder) {
  const std::string alice = "0x" + Bytes2Hex(kAlice);
  const std::string bob = "0x" + Bytes2Hex(kBob);
  const std::string zeros(62, '0');

  AccessList warm;
  warm.AddSlot(kAlice, Word(0xab));
  warm.AddAddress(kBob);
  // Bob comes first because 0xb0b is less than 0xa11ce, although Alice was added first. An index
  // of -1 marks an address without slots.
  EXPECT_EQ(warm.PrettyPrint(),
            fmt::format("{} : (idx -1)\n{} : (idx 0)\n    0x{}ab\n", bob, alice, zeros));

  TransientStorage transient;
  transient.Set(kAlice, Word(0xcd), Word(0xef));
  transient.Set(kAlice, Word(0xab), Word(0xef));
  transient.Set(kBob, Word(1), Word(1));
  // Storing zero removes the slot, and with it Bob's only entry, so he is not printed.
  transient.Set(kBob, Word(1), Hash());
  EXPECT_EQ(transient.PrettyPrint(),
            fmt::format("{0}:  {1}AB : {1}EF\n  {1}CD : {1}EF\n", alice, zeros));
}

}  // namespace
}  // namespace cv::state
