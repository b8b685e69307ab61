#pragma once

#include <map>

#include "base/record.h"
#include "chain/access_list.h"
#include "chain/alloc.h"

/// The format of the consensus state tests.
namespace cv::statetest {

/// One block for all forks: each fork takes the fields that it knows.
struct Env {
  Address Coinbase;
  BigInt Difficulty;
  uint64_t GasLimit = 0;
  uint64_t Number = 0;
  uint64_t Timestamp = 0;
  BigInt BaseFee;
  BigInt Random;
  uint64_t ExcessBlobGas = 0;
};
CV_RECORD(Env, CV_FIELD(Coinbase, "currentCoinbase").Required(),
          CV_FIELD(Difficulty, "currentDifficulty").As<HexOrDecimalForm>(),
          CV_FIELD(GasLimit, "currentGasLimit").As<HexOrDecimalForm>().Required(),
          CV_FIELD(Number, "currentNumber").As<HexOrDecimalForm>().Required(),
          CV_FIELD(Timestamp, "currentTimestamp").As<HexOrDecimalForm>().Required(),
          CV_FIELD(BaseFee, "currentBaseFee").As<HexOrDecimalForm>(),
          CV_FIELD(Random, "currentRandom").As<HexOrDecimalForm>(),
          CV_FIELD(ExcessBlobGas, "currentExcessBlobGas").As<HexOrDecimalForm>());

/// A family of transactions, from whose lists each case picks one.
struct Transactions {
  Address Sender;
  std::string To;  ///< Empty for a creation.
  uint64_t Nonce = 0;
  std::vector<Bytes> Data;
  std::vector<std::optional<chain::AccessList>> AccessLists;  ///< Indexed like `Data`.
  std::vector<uint64_t> GasLimit;
  std::vector<BigInt> Value;
  BigInt GasPrice;
  std::optional<BigInt> MaxFeePerGas;
  BigInt MaxPriorityFeePerGas;
  std::optional<std::vector<Hash>> BlobHashes;
  BigInt MaxFeePerBlobGas;
};
CV_RECORD(Transactions, CV_FIELD(Sender, "sender").Required(), CV_FIELD(To, "to"),
          CV_FIELD(Nonce, "nonce").As<HexOrDecimalForm>(), CV_FIELD(Data, "data"),
          CV_FIELD(AccessLists, "accessLists"),
          CV_FIELD(GasLimit, "gasLimit").As<HexOrDecimalForm>(),
          CV_FIELD(Value, "value").As<HexOrDecimalForm>(),
          CV_FIELD(GasPrice, "gasPrice").As<HexOrDecimalForm>(),
          CV_FIELD(MaxFeePerGas, "maxFeePerGas").As<HexOrDecimalForm>(),
          CV_FIELD(MaxPriorityFeePerGas, "maxPriorityFeePerGas").As<HexOrDecimalForm>(),
          CV_FIELD(BlobHashes, "blobVersionedHashes"),
          CV_FIELD(MaxFeePerBlobGas, "maxFeePerBlobGas").As<HexOrDecimalForm>());

struct Indexes {
  size_t Data = 0;
  size_t Gas = 0;
  size_t Value = 0;
};
CV_RECORD(Indexes, CV_FIELD(Data, "data"), CV_FIELD(Gas, "gas"), CV_FIELD(Value, "value"));

struct Case {
  Indexes Pick;
  Hash Root;
  Hash LogsHash;
  std::string Exception;  ///< Not empty if the transaction must be rejected.
};
CV_RECORD(Case, CV_FIELD(Pick, "indexes").Required(), CV_FIELD(Root, "hash").Required(),
          CV_FIELD(LogsHash, "logs").Required(), CV_FIELD(Exception, "expectException"));

struct Test {
  Env Block;
  chain::GenesisAlloc Pre;
  Transactions Transaction;
  std::map<std::string, std::vector<Case>> Post;  ///< By fork.
};
CV_RECORD(Test, CV_FIELD(Block, "env").Required(), CV_FIELD(Pre, "pre").Required(),
          CV_FIELD(Transaction, "transaction").Required(), CV_FIELD(Post, "post").Required());

}  // namespace cv::statetest
