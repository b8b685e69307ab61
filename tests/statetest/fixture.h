/*
 * Declares the structs that a JSON state test is decoded into, each followed by a CV_RECORD that
 * ties its members to JSON keys. A Test joins one block and one set of starting accounts with a
 * family of transactions. Each Case, filed under a fork, picks one transaction from the family by
 * index and states the result to expect.
 */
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
  // Reaches the block context from London on; earlier forks run with a base fee of 0.
  BigInt BaseFee;
  // Passed on for merged forks only.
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
  // Given directly, so no signature has to be recovered.
  Address Sender;
  std::string To;  ///< Empty for a creation.
  uint64_t Nonce = 0;
  std::vector<Bytes> Data;
  std::vector<std::optional<chain::AccessList>> AccessLists;  ///< Indexed like `Data`.
  std::vector<uint64_t> GasLimit;
  std::vector<BigInt> Value;
  BigInt GasPrice;
  // Its presence, not its value, marks a dynamic fee transaction: GasPrice is then ignored, even
  // if this is zero.
  std::optional<BigInt> MaxFeePerGas;
  BigInt MaxPriorityFeePerGas;
  // An empty list still counts as a blob transaction, and is rejected for having no blobs.
  std::optional<std::vector<Hash>> BlobHashes;
  BigInt MaxFeePerBlobGas;
};
CV_RECORD(Transactions, CV_CAMEL_FIELD(Sender).Required(), CV_CAMEL_FIELD(To),
          CV_CAMEL_FIELD(Nonce).As<HexOrDecimalForm>(), CV_CAMEL_FIELD(Data),
          CV_CAMEL_FIELD(AccessLists), CV_CAMEL_FIELD(GasLimit).As<HexOrDecimalForm>(),
          CV_CAMEL_FIELD(Value).As<HexOrDecimalForm>(),
          CV_CAMEL_FIELD(GasPrice).As<HexOrDecimalForm>(),
          CV_CAMEL_FIELD(MaxFeePerGas).As<HexOrDecimalForm>(),
          CV_CAMEL_FIELD(MaxPriorityFeePerGas).As<HexOrDecimalForm>(),
          CV_FIELD(BlobHashes, "blobVersionedHashes"),
          CV_CAMEL_FIELD(MaxFeePerBlobGas).As<HexOrDecimalForm>());

// Positions in the lists of Transactions. With Data 2, Gas 0 and Value 1 a case takes Data[2],
// AccessLists[2], GasLimit[0] and Value[1], and a failure is labelled d2g0v1.
struct Indexes {
  size_t Data = 0;
  size_t Gas = 0;
  size_t Value = 0;
};
CV_RECORD(Indexes, CV_CAMEL_FIELD(Data), CV_CAMEL_FIELD(Gas), CV_CAMEL_FIELD(Value));

struct Case {
  Indexes Pick;
  // Also compared when the transaction is rejected, against the starting state with its coinbase
  // touched.
  Hash Root;
  Hash LogsHash;
  std::string Exception;  ///< Not empty if the transaction must be rejected.
};
CV_RECORD(Case, CV_FIELD(Pick, "indexes").Required(), CV_FIELD(Root, "hash").Required(),
          CV_FIELD(LogsHash, "logs").Required(), CV_FIELD(Exception, "expectException"));

// Has to stay alive and unchanged while its cases run, since the checker and the list of cases
// point into it.
struct Test {
  Env Block;
  chain::GenesisAlloc Pre;
  Transactions Transaction;
  std::map<std::string, std::vector<Case>> Post;  ///< By fork.
};
CV_RECORD(Test, CV_FIELD(Block, "env").Required(), CV_CAMEL_FIELD(Pre).Required(),
          CV_CAMEL_FIELD(Transaction).Required(), CV_CAMEL_FIELD(Post).Required());

}  // namespace cv::statetest
