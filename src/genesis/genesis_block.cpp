// How a genesis document becomes a block, and the start of a chain database.

#include "base/json/encode.h"
#include "chain/hashes.h"
#include "chain/networks.h"
#include "chain/params.h"
#include "genesis/alloc_state.h"
#include "genesis/constants.h"
#include "genesis/genesis.h"
#include "genesis/or_default.h"
#include "state/database.h"
#include "storage/chain_records.h"
#include "trie/stack_trie.h"

namespace cv::genesis {
namespace {

/// Of a block whose document gives none.
constexpr uint64_t kGenesisGasLimit = 4'712'388;

// Fills in the fields that need no fork rules, and ToBlockWithRoot adds the rest. Difficulty is
// optional, so a document that gives zero keeps zero, whereas a gas limit of zero is replaced by
// the default.
chain::Header HeaderOf(const Genesis& genesis, const Hash& root) {
  // Applies when the document gives no difficulty: a zero Mixhash yields chain::GenesisDifficulty,
  // and any other yields 0.
  const uint64_t default_difficulty = genesis.Mixhash.IsZero() ? chain::GenesisDifficulty : 0;
  return {
      .ParentHash = genesis.ParentHash,
      .Coinbase = genesis.Coinbase,
      .Root = root,
      .Difficulty = genesis.Difficulty.value_or(default_difficulty),
      .Number = genesis.Number,
      .GasLimit = OrDefault(genesis.GasLimit, kGenesisGasLimit),
      .GasUsed = genesis.GasUsed,
      .Time = genesis.Timestamp,
      .Extra = genesis.ExtraData,
      .MixDigest = genesis.Mixhash,
      .Nonce = chain::EncodeNonce(genesis.Nonce),
      .BaseFee = genesis.BaseFee,
  };
}

Result<chain::Block> ToBlockWithRoot(const Genesis& genesis, const Hash& root) {
  const chain::ChainConfig config = genesis.Config.value_or(chain::ChainConfig());
  chain::Header header = HeaderOf(genesis, root);
  chain::Body body;

  // HeaderOf has already copied a base fee that the document gives, so this branch matters for the
  // default.
  if (config.IsLondon(0)) {
    header.BaseFee = genesis.BaseFee.value_or(chain::InitialBaseFee);
  }
  // The header's hash and the body's list go together: emplace makes the list present but empty,
  // which differs from having none.
  if (config.IsShanghai(header.Number, header.Time)) {
    header.WithdrawalsHash = chain::EmptyWithdrawalsHash;
    body.Withdrawals.emplace();
  }
  if (config.IsCancun(header.Number, header.Time)) {
    header.ParentBeaconRoot = Hash();
    header.ExcessBlobGas = genesis.ExcessBlobGas.value_or(0);
    header.BlobGasUsed = genesis.BlobGasUsed.value_or(0);
  }
  if (config.IsPrague(header.Number, header.Time)) {
    header.RequestsHash = chain::EmptyRequestsHash;
    body.Requests.emplace();
  }

  trie::StackTrie hasher;
  return chain::NewBlock(std::move(header), std::move(body), {}, hasher);
}

}  // namespace

// The state root has three sources: the accounts hashed by themselves, the accounts hashed in
// verkle tries, or StateHash taken as it is. StateHash comes first, so a verkle genesis that has
// one needs no verkle_state.
Result<chain::Block> Genesis::ToBlock(state::Database* verkle_state) const {
  if (!StateHash && !IsVerkle()) {
    return ToBlockWithRoot(*this, CV_TRY(HashAlloc(Alloc)));
  }
  if (!StateHash) {
    if (verkle_state == nullptr || !verkle_state->TrieDB().IsVerkle()) {
      return Error("a verkle genesis needs verkle tries to hash its accounts in");
    }
    return ToBlockWithRoot(*this, CV_TRY(HashAlloc(Alloc, *verkle_state)));
  }
  if (!Alloc.empty()) {
    return Errorf("cannot both have genesis hash {} and non-empty state-allocation", *StateHash);
  }
  return ToBlockWithRoot(*this, *StateHash);
}

// The checks come before FlushAlloc, so a genesis that they reject leaves nothing in the tries or
// in db.
Result<chain::Block> Genesis::Commit(storage::KeyValueWriter& db, triedb::Database& tries,
                                     const state::VerkleTries* verkle) const {
  if (Number != 0) {
    return Error("can't commit genesis block with number > 0");
  }
  const chain::ChainConfig config = Config ? *Config : chain::AllEthashProtocolChanges();
  CV_TRY(config.CheckConfigForkOrder());
  if (config.Clique && ExtraData.size() < kCliqueVanitySize + kCliqueSealSize) {
    return Error("can't start clique chain without signers");
  }

  state::Database database(tries, nullptr, verkle);
  chain::Block block = CV_TRY(ToBlockWithRoot(*this, CV_TRY(FlushAlloc(Alloc, database))));
  const Hash hash = CV_TRY(block.Hash());
  // A reference to the base type picks the base's JSON form. Marshalling Alloc directly would use
  // the form of UnprefixedAlloc, whose addresses lack "0x".
  const chain::GenesisAlloc& prefixed_alloc = Alloc;
  const std::string state_spec = CV_TRY(json::Marshal(prefixed_alloc));

  storage::WriteGenesisStateSpec(db, hash, AsBytes(state_spec));
  // A first block has no ancestors to add, so the chain's total difficulty is the block's own.
  storage::WriteTd(db, hash, Number, block.Header().Difficulty);
  storage::WriteBlock(db, block);
  storage::WriteReceipts(db, hash, Number, {});
  storage::WriteCanonicalHash(db, hash, Number);
  // All three head markers name the genesis block, and they follow the records that they lead to.
  storage::WriteHeadBlockHash(db, hash);
  storage::WriteHeadFastBlockHash(db, hash);
  storage::WriteHeadHeaderHash(db, hash);
  storage::WriteChainConfig(db, hash, config);
  return block;
}

}  // namespace cv::genesis
