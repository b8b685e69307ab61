/*
 * Checks that a witness gathers what a block needs: the ancestor headers that block hashes ask
 * for, and the code and trie nodes that let the block run again without the full state.
 */
#include "evm/world/witness.h"

#include "codec/rlp/decode.h"
#include "codec/rlp/encode.h"
#include "state/fixture.h"
#include "state/witness_database.h"

namespace cv::state {
namespace {

using testing::SizeIs;
using testing::StartsWith;

using WitnessTest = StateTest;

TEST_F(WitnessTest, FetchesAncestorsUntilOneIsMissing) {
  evm::Witness witness{.Context = {.Number = 10},
                       .Headers = {{.ParentHash = Word(8), .Number = 9}}};
  // Each header's hash is simply Word(number), so a lookup succeeds only if the witness follows
  // ParentHash and steps the number down with it.
  witness.Chain = [](const Hash& hash, uint64_t number) -> std::optional<chain::Header> {
    if (number < 6 || hash != Word(number)) {
      return std::nullopt;
    }
    return chain::Header{.ParentHash = Word(number - 1), .Number = number};
  };

  for (const auto& [number, held] : {std::pair(11, 1), {9, 1}, {7, 3}, {8, 3}}) {
    EXPECT_OK(witness.AddBlockHash(number));
    EXPECT_THAT(witness.Headers, SizeIs(held)) << number;
  }
  // Headers 9, 8 and 7 are held by now. Reaching 2 fetches 6, whose parent 5 is refused by the
  // lookup.
  EXPECT_THAT(witness.AddBlockHash(2), FailsWith(StartsWith("missing ancestor header 5")));
}

TEST_F(WitnessTest, SufficesToRunTheBlockAgain) {
  state_.SetNonce(kBob, 1);
  const Hash parent_root = StoreAlice();
  const auto run_block = [](StateDB& state) {
    // The code size becomes a stored value, so the root comes out right only if the replay finds
    // Alice's code.
    state.SetState(kAlice, Word(1), Word(state.GetCodeSize(kAlice)));
    return state.IntermediateRoot(true);
  };

  const auto recorded =
      std::make_shared<evm::Witness>(evm::Witness{.Headers = {{.Root = parent_root}}});
  recorded->AddCode(state_.GetCode(kAlice));
  // Empty code must not be recorded, hence the single entry in `received.Codes`.
  recorded->AddCode({});
  state_.StartPrefetcher("test", recorded);
  const Hash root = run_block(state_);

  const auto received = Must(rlp::DecodeBytes<evm::Witness>(Must(rlp::EncodeToBytes(*recorded))));
  EXPECT_THAT(received.Codes, SizeIs(1));
  triedb::Database tries(MakeHashDB(received));
  Database database(tries);
  StateDB again = Must(StateDB::New(received.Root(), database));
  EXPECT_EQ(run_block(again), root);
  EXPECT_OK(again.Error());

  // Comes after the check of Error(), so this lookup outside the witness cannot disturb it.
  EXPECT_FALSE(again.Exist(kBob)) << "the block never reached this account";
}

}  // namespace
}  // namespace cv::state
