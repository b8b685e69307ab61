#pragma once

#include "base/json/writer.h"
#include "chain/access_list.h"

// What is asked of a node, and the answers that are no records of the chain.
namespace cv::eth {

/// What a look-up of a single record fails with when the node has none.
inline constexpr FixedError NotFound{"not found"};

/// Selects a block by its number or, if that is negative, by the tag of that
/// `chain::BlockNumber`. Absent means the latest.
using BlockArg = std::optional<BigInt>;

inline constexpr std::nullopt_t kLatest = std::nullopt;

/// How a node is told the selection.
std::string ToBlockNumArg(const BlockArg& number);

/// A call, or the subject of a gas estimate.
struct CallMsg {
  Address From;
  std::optional<Address> To;  ///< Absent for a contract creation.
  uint64_t Gas = 0;           ///< Zero leaves it to the node.
  std::optional<BigInt> GasPrice;
  std::optional<BigInt> GasFeeCap;
  std::optional<BigInt> GasTipCap;
  std::optional<BigInt> Value;
  Bytes Data;
  std::optional<chain::AccessList> AccessList;
  std::optional<BigInt> BlobGasFeeCap;
  std::optional<std::vector<Hash>> BlobHashes;
};

CV_RECORD(CallMsg, CV_CAMEL_FIELD(From), CV_CAMEL_FIELD(To),
          CV_CAMEL_FIELD(Gas).As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(GasPrice).As<HexForm>().OmitEmpty(),
          CV_FIELD(GasFeeCap, "maxFeePerGas").As<HexForm>().OmitEmpty(),
          CV_FIELD(GasTipCap, "maxPriorityFeePerGas").As<HexForm>().OmitEmpty(),
          CV_CAMEL_FIELD(Value).As<HexForm>().OmitEmpty(), CV_FIELD(Data, "input").OmitEmpty(),
          CV_CAMEL_FIELD(AccessList).OmitEmpty(),
          CV_FIELD(BlobGasFeeCap, "maxFeePerBlobGas").As<HexForm>().OmitEmpty(),
          CV_FIELD(BlobHashes, "blobVersionedHashes").OmitEmpty());

/// What a simulation takes an account to hold, in place of what it holds, before a block's calls.
struct AccountOverride {
  Address Account;
  std::optional<Bytes> Code;  ///< Empty for none.
  std::optional<uint64_t> Nonce;
  std::optional<BigInt> Balance;
};

/// Accounts as a call or a simulation takes them, in place of what they hold.
struct StateOverrides {
  std::vector<AccountOverride> Accounts;

  /// One entry for each account, since a node keeps only the last of two: later fields over
  /// earlier.
  void MarshalJSON(json::Writer& writer) const;
};

/// One block of a simulation: its calls, run in order on what the blocks before left, with the
/// block's number, time, gas limit and base fee set where they are given, and the accounts of
/// `Overrides` replaced before them.
struct SimulatedBlockCalls {
  std::vector<CallMsg> Calls;
  std::optional<uint64_t> Number;
  std::optional<uint64_t> Time;
  std::optional<uint64_t> GasLimit;
  std::optional<BigInt> BaseFee;
  std::vector<AccountOverride> Overrides;

  void MarshalJSON(json::Writer& writer) const;
};

/// Why a simulated call failed, as the node words it.
struct SimulatedCallError {
  int64_t Code = 0;
  std::string Message;
};

CV_RECORD(SimulatedCallError, CV_CAMEL_FIELD(Code), CV_CAMEL_FIELD(Message));

/// What became of one simulated call.
struct SimulatedCall {
  Bytes ReturnData;
  uint64_t GasUsed = 0;
  uint64_t Status = 0;  ///< 1 where it succeeded.
  std::optional<SimulatedCallError> Error;
};

CV_RECORD(SimulatedCall, CV_CAMEL_FIELD(ReturnData), CV_CAMEL_FIELD(GasUsed).As<HexForm>(),
          CV_CAMEL_FIELD(Status).As<HexForm>(), CV_CAMEL_FIELD(Error));

struct SimulatedBlock {
  std::vector<SimulatedCall> Calls;
};

CV_RECORD(SimulatedBlock, CV_CAMEL_FIELD(Calls));

/// A frame of a mined transaction as the node ran it again: its outermost call, and the calls and
/// creations that it made, each with what it gave back and why it failed, if it did.
struct ReplayedCall {
  std::string Type;  ///< "CALL", "CREATE2", "DELEGATECALL" and the like, as the node words it.
  std::optional<Address> From;  ///< The caller: for a delegated call, the account it runs in.
  std::optional<Address> To;    ///< The callee, or the contract that a creation made.
  Bytes Input;                  ///< The call's data, or a creation's init code.
  Bytes Output;
  std::string Error;  ///< As the node words it; empty where the frame succeeded.
  std::vector<ReplayedCall> Calls;
};

CV_RECORD(ReplayedCall, CV_CAMEL_FIELD(Type), CV_CAMEL_FIELD(From).SkipNull(),
          CV_CAMEL_FIELD(To).SkipNull(), CV_CAMEL_FIELD(Input), CV_CAMEL_FIELD(Output),
          CV_CAMEL_FIELD(Error), CV_CAMEL_FIELD(Calls));

/// Selects logs, of one block or of a range.
struct FilterQuery {
  std::optional<Hash> BlockHash;
  BlockArg FromBlock;  ///< Absent means the first block here.
  BlockArg ToBlock;
  std::vector<Address> Addresses;         ///< Any of them matches.
  std::vector<std::vector<Hash>> Topics;  ///< The choices at each position; none matches all.

  /// Fails if both a block and a range are given.
  void MarshalJSON(json::Writer& writer) const;
};

/// The fees of consecutive blocks.
struct FeeHistory {
  BigInt OldestBlock;
  std::vector<std::vector<BigInt>> Reward;  ///< For each block, the tip at each percentile.
  std::vector<BigInt> BaseFee;
  std::vector<double> GasUsedRatio;
};

CV_RECORD(FeeHistory, CV_CAMEL_FIELD(OldestBlock).As<HexForm>().SkipNull(),
          CV_CAMEL_FIELD(Reward).As<HexForm>(), CV_FIELD(BaseFee, "baseFeePerGas").As<HexForm>(),
          CV_CAMEL_FIELD(GasUsedRatio));

struct SyncProgress {
  uint64_t StartingBlock = 0;
  uint64_t CurrentBlock = 0;
  uint64_t HighestBlock = 0;
  uint64_t PulledStates = 0;
  uint64_t KnownStates = 0;
  uint64_t SyncedAccounts = 0;
  uint64_t SyncedAccountBytes = 0;
  uint64_t SyncedBytecodes = 0;
  uint64_t SyncedBytecodeBytes = 0;
  uint64_t SyncedStorage = 0;
  uint64_t SyncedStorageBytes = 0;
  uint64_t HealedTrienodes = 0;
  uint64_t HealedTrienodeBytes = 0;
  uint64_t HealedBytecodes = 0;
  uint64_t HealedBytecodeBytes = 0;
  uint64_t HealingTrienodes = 0;
  uint64_t HealingBytecode = 0;
  uint64_t TxIndexFinishedBlocks = 0;
  uint64_t TxIndexRemainingBlocks = 0;

  bool Done() const { return CurrentBlock >= HighestBlock && TxIndexRemainingBlocks == 0; }
};

CV_RECORD(SyncProgress, CV_FIELD(StartingBlock).As<HexForm>(), CV_FIELD(CurrentBlock).As<HexForm>(),
          CV_FIELD(HighestBlock).As<HexForm>(), CV_FIELD(PulledStates).As<HexForm>(),
          CV_FIELD(KnownStates).As<HexForm>(), CV_FIELD(SyncedAccounts).As<HexForm>(),
          CV_FIELD(SyncedAccountBytes).As<HexForm>(), CV_FIELD(SyncedBytecodes).As<HexForm>(),
          CV_FIELD(SyncedBytecodeBytes).As<HexForm>(), CV_FIELD(SyncedStorage).As<HexForm>(),
          CV_FIELD(SyncedStorageBytes).As<HexForm>(), CV_FIELD(HealedTrienodes).As<HexForm>(),
          CV_FIELD(HealedTrienodeBytes).As<HexForm>(), CV_FIELD(HealedBytecodes).As<HexForm>(),
          CV_FIELD(HealedBytecodeBytes).As<HexForm>(), CV_FIELD(HealingTrienodes).As<HexForm>(),
          CV_FIELD(HealingBytecode).As<HexForm>(), CV_FIELD(TxIndexFinishedBlocks).As<HexForm>(),
          CV_FIELD(TxIndexRemainingBlocks).As<HexForm>());

}  // namespace cv::eth
