#pragma once

#include "chain/header.h"
#include "deployer/state/deployments.h"
#include "deployer/state/gzip_data.h"
#include "deployer/state/intent.h"

namespace cv::deployer {

inline constexpr int64_t kStateVersion = 1;

/// What has been made for one L2 chain.
struct ChainState : ChainDeployment {
  Hash ID;
  std::optional<GzipData> Allocs;           ///< The accounts of the chain's genesis.
  std::optional<chain::Header> StartBlock;  ///< The L1 block from which the chain derives.

  bool operator==(const ChainState&) const = default;
};

CV_RECORD(ChainState, CV_FIELD(ID, "id"), CV_GROUP(ChainDeployment), CV_CAMEL_FIELD(Allocs),
          CV_CAMEL_FIELD(StartBlock));

/// One version of a transaction that the deployer signed for this work directory. Each is recorded
/// before the node is first handed it, and kept for the life of the directory, so that every later
/// run knows all that the account may have sent.
struct RecordedTransaction {
  uint64_t Nonce = 0;
  std::string Stage;  ///< Empty in a state of an earlier version.
  cv::Hash Hash;
  /// The signed transaction as the node was handed it; absent in a state of an earlier version.
  std::optional<GzipBytes> Raw;
  /// Never to be published again: a transfer of nothing replaced it, or, in a state of an earlier
  /// version, the node lost it and its stage ran again from the account's count.
  bool Dropped = false;
  /// Its stage ran again and went on without it, at later nonces: it failed on L1, came after one
  /// that did, or the stage's scripts made something else in its place.
  bool PassedOver = false;
  /// L1 refused what the stage made after it, before that was signed.
  bool NextRefused = false;

  bool operator==(const RecordedTransaction&) const = default;
};

CV_RECORD(RecordedTransaction, CV_CAMEL_FIELD(Nonce), CV_CAMEL_FIELD(Stage).OmitEmpty(),
          CV_CAMEL_FIELD(Hash), CV_CAMEL_FIELD(Raw).OmitEmpty(),
          CV_CAMEL_FIELD(Dropped).OmitEmpty(), CV_CAMEL_FIELD(PassedOver).OmitEmpty(),
          CV_CAMEL_FIELD(NextRefused).OmitEmpty());

/// A transaction as a state of an earlier version kept it, by its nonce and hash alone.
struct EarlierTransaction {
  uint64_t Nonce = 0;
  cv::Hash Hash;

  bool operator==(const EarlierTransaction&) const = default;
};

CV_RECORD(EarlierTransaction, CV_CAMEL_FIELD(Nonce), CV_CAMEL_FIELD(Hash));

/// What has been deployed so far. A stage whose result is present here is not run again.
struct State {
  int64_t Version = 0;
  Hash Create2Salt;
  /// That of the recorded stages, which another would redo in its own way. Absent before the first
  /// `apply`.
  std::optional<deployer::DeploymentStrategy> DeploymentStrategy;
  std::optional<Intent> AppliedIntent;  ///< Of the last `apply` that ran to its end.
  std::optional<deployer::TessaranDeployment> TessaranDeployment;
  std::optional<deployer::ImplementationsDeployment> ImplementationsDeployment;
  std::vector<ChainState> Chains;
  std::optional<GzipData> L1StateDump;  ///< The accounts that the L1 scripts have left behind.
  /// The hash of the first block of the L1 that the live strategy deploys to, which tells it from
  /// another network with the same chain id. Absent before the first live `apply`.
  std::optional<Hash> L1GenesisHash;
  /// Every version of every transaction that the deployer signed for this directory, by nonce.
  std::vector<RecordedTransaction> Transactions;
  /// What states of an earlier version kept of the transactions that the node might still hold.
  /// Reading a state moves them into `Transactions`, so they are never written.
  std::vector<EarlierTransaction> WaitingTransactions;
  std::vector<EarlierTransaction> SignedTransactions;

  /// Moves what a state of an earlier version kept of its transactions into `Transactions`.
  void TakeEarlierTransactions();

  /// Whether the state records anything that the deployer signed.
  bool RecordsTransactions() const {
    return !Transactions.empty() || !WaitingTransactions.empty() || !SignedTransactions.empty();
  }

  /// The first chain with this id.
  Result<const ChainState*> Chain(const Hash& id) const;
  Result<ChainState*> Chain(const Hash& id);

  Status WriteToFile(const Path& path) const;

  bool operator==(const State&) const = default;
};

CV_RECORD(State, CV_CAMEL_FIELD(Version), CV_CAMEL_FIELD(Create2Salt),
          CV_CAMEL_FIELD(DeploymentStrategy).OmitEmpty(), CV_CAMEL_FIELD(AppliedIntent),
          CV_CAMEL_FIELD(TessaranDeployment), CV_CAMEL_FIELD(ImplementationsDeployment),
          CV_FIELD(Chains, "cvChainDeployments").NullIfEmpty(), CV_FIELD(L1StateDump, "stateDump"),
          CV_FIELD(L1GenesisHash, "l1GenesisHash").OmitEmpty(),
          CV_CAMEL_FIELD(Transactions).OmitEmpty(), CV_CAMEL_FIELD(WaitingTransactions).OmitEmpty(),
          CV_CAMEL_FIELD(SignedTransactions).OmitEmpty());

/// A part of the intent or the state that must be present, or an error that names its key.
template <class T>
Result<const T*> Require(const std::optional<T>& part, std::string_view key) {
  if (!part) {
    return Errorf("{} is missing", key);
  }
  return &*part;
}

}  // namespace cv::deployer
