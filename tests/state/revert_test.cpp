/*
 * Checks what a revert to a snapshot restores and which revisions it accepts. The tests take a
 * revision, change the state, revert, and then look at the accounts or the root, sometimes after
 * crossing into another transaction or block.
 */
#include "state/fixture.h"

namespace cv::state {
namespace {

using RevertTest = StateTest;

// StoreAlice reopens the state, so the old code is only in the database when SetCode replaces it.
// The unchanged root shows that nothing of the change was left behind.
TEST_F(RevertTest, RestoresReplacedCodeThatWasNeverLoaded) {
  const Hash root = StoreAlice();
  const evm::Revision start = state_.Snapshot();
  state_.SetCode(kAlice, AsBytes("new"));
  ASSERT_OK(state_.RevertToSnapshot(start));

  EXPECT_EQ(Text(state_.GetCode(kAlice)), "old");
  EXPECT_EQ(NextBlock(), root);
}

TEST_F(RevertTest, InvalidatesTheRevisionAndAllNewerOnes) {
  std::vector<evm::Revision> revisions;
  for (uint64_t nonce = 1; nonce <= 3; ++nonce) {
    revisions.push_back(state_.Snapshot());
    state_.SetNonce(kAlice, nonce);
  }

  ASSERT_OK(state_.RevertToSnapshot(revisions[1]));
  // The three revisions took 0, 1 and 2. The next number is 3, so a revert does not free the
  // numbers it invalidates.
  EXPECT_EQ(state_.Snapshot().ID, 3);
  EXPECT_THAT(state_.RevertToSnapshot(revisions[1]), FailsWith("revision id 1 cannot be reverted"));
  EXPECT_THAT(state_.RevertToSnapshot(revisions[2]), FailsWith("revision id 2 cannot be reverted"));
  EXPECT_EQ(state_.GetNonce(kAlice), 1);

  ASSERT_OK(state_.RevertToSnapshot(revisions[0]));
  EXPECT_FALSE(state_.Exist(kAlice));
}

TEST_F(RevertTest, RefusesARevisionOfAnEarlierTransaction) {
  const std::pair<std::string_view, std::function<void()>> boundaries[] = {
      {"Finalise", [&] { state_.Finalise(true); }},
      {"Prepare", [&] { Must(state_.Prepare({.IsEIP2929 = true}, kBob, kBob, {}, {})); }},
      {"a new state", [&] { NextBlock(); }},
  };
  for (const auto& [name, cross] : boundaries) {
    state_ = Open(chain::EmptyRootHash);
    const evm::Revision stale = state_.Snapshot();
    state_.AddSlotToAccessList(kAlice, Word(1));
    cross();

    // After NextBlock this revision comes from a newly opened state, whose numbers start at 0 like
    // those of the stale one, so the number alone cannot tell them apart.
    const evm::Revision fresh = state_.Snapshot();
    state_.SetNonce(kAlice, 1);
    EXPECT_THAT(state_.RevertToSnapshot(stale), FailsWith("revision id 0 cannot be reverted"))
        << name;
    EXPECT_EQ(state_.GetNonce(kAlice), 1) << name;
    EXPECT_OK(state_.RevertToSnapshot(fresh)) << name;
  }
}

TEST_F(RevertTest, OnlyTheTouchOfTheRipemdPrecompileLasts) {
  const Address sha256 = HexToAddress("0x02");
  const Address ripemd = HexToAddress("0x03");
  const auto touch_and_revert = [&] {
    const evm::Revision start = state_.Snapshot();
    state_.AddBalance(sha256, 0, kAnyReason);
    state_.AddBalance(ripemd, 0, kAnyReason);
    Must(state_.RevertToSnapshot(start));
  };
  touch_and_revert();
  EXPECT_EQ(state_.IntermediateRoot(false), chain::EmptyRootHash);

  state_.CreateAccount(sha256);
  state_.CreateAccount(ripemd);
  // Passing false keeps both empty accounts. The later Finalise(true) removes only touched ones,
  // so an account that is gone shows that its touch survived the revert.
  state_.Finalise(false);
  touch_and_revert();
  state_.Finalise(true);
  EXPECT_TRUE(state_.Exist(sha256));
  EXPECT_FALSE(state_.Exist(ripemd));
}

}  // namespace
}  // namespace cv::state
