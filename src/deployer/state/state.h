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

/// A transaction of the deployer that the node may hold unmined in its pool, where it keeps its
/// nonce, so that a later run must not sign another one at it unless it is sure.
struct WaitingTransaction {
  uint64_t Nonce = 0;
  cv::Hash Hash;

  bool operator==(const WaitingTransaction&) const = default;
};

CV_RECORD(WaitingTransaction, CV_CAMEL_FIELD(Nonce), CV_CAMEL_FIELD(Hash));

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
  /// Of the last run, if it failed while the node held them. The next one looks them up first.
  std::vector<WaitingTransaction> WaitingTransactions;
  /// Each version of a transaction of a stage that is not recorded yet, written before the node
  /// was handed it, so that even a run that was killed leaves them. A stage's record drops those
  /// at the nonces that it mined; the next run looks up the rest first.
  std::vector<WaitingTransaction> SignedTransactions;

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
          CV_CAMEL_FIELD(WaitingTransactions).OmitEmpty(),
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
