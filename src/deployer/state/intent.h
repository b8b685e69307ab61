#pragma once

#include <map>
#include <span>
#include <vector>

#include "base/address.h"
#include "base/file.h"
#include "base/hash.h"
#include "base/json/value.h"
#include "base/record.h"
#include "deployer/artifacts/locator.h"

namespace cv::deployer {

/// "live" sends transactions to an L1 node. "genesis" keeps the L1 contracts in the state file, as
/// does any other text.
struct DeploymentStrategy {
  std::string Text;

  static Result<DeploymentStrategy> UnmarshalText(std::string_view text);
  std::string MarshalText() const { return Text; }

  bool IsLive() const { return Text == "live"; }

  /// Refuses all but the two proper texts.
  Status Check() const;

  bool operator==(const DeploymentStrategy&) const = default;
};

/// Values for the deploy config, by its JSON keys.
using Overrides = std::map<std::string, json::Value>;

/// The role holders that all chains of a deployment share.
struct TessaranRoles {
  Address ProxyAdminOwner;
  Address ProtocolVersionsOwner;
  Address Guardian;

  bool operator==(const TessaranRoles&) const = default;
};

CV_RECORD(TessaranRoles, CV_CAMEL_FIELD(ProxyAdminOwner), CV_CAMEL_FIELD(ProtocolVersionsOwner),
          CV_CAMEL_FIELD(Guardian));

struct ChainRoles {
  Address ProxyAdminOwner;
  Address SystemConfigOwner;
  Address GovernanceTokenOwner;
  Address UnsafeBlockSigner;
  Address Batcher;
  Address Proposer;
  Address Challenger;

  bool operator==(const ChainRoles&) const = default;
};

CV_RECORD(ChainRoles, CV_CAMEL_FIELD(ProxyAdminOwner), CV_CAMEL_FIELD(SystemConfigOwner),
          CV_CAMEL_FIELD(GovernanceTokenOwner), CV_CAMEL_FIELD(UnsafeBlockSigner),
          CV_CAMEL_FIELD(Batcher), CV_CAMEL_FIELD(Proposer), CV_CAMEL_FIELD(Challenger));

/// One L2 chain as the operator wants it.
struct ChainIntent {
  Hash ID;
  Address BaseFeeVaultRecipient;
  Address L1FeeVaultRecipient;
  Address SequencerFeeVaultRecipient;
  uint64_t Eip1559Denominator = 0;
  uint64_t Eip1559Elasticity = 0;
  ChainRoles Roles;
  Overrides DeployOverrides;

  /// Refuses a chain that lacks a vital role, and gives unset owner roles to the admin's owner.
  Status Check();

  bool operator==(const ChainIntent&) const = default;
};

CV_RECORD(ChainIntent, CV_FIELD(ID, "id"), CV_CAMEL_FIELD(BaseFeeVaultRecipient),
          CV_CAMEL_FIELD(L1FeeVaultRecipient), CV_CAMEL_FIELD(SequencerFeeVaultRecipient),
          CV_CAMEL_FIELD(Eip1559Denominator), CV_CAMEL_FIELD(Eip1559Elasticity),
          CV_CAMEL_FIELD(Roles), CV_CAMEL_FIELD(DeployOverrides).NullIfEmpty());

/// Says which chains `chains` (of the intent or the state, as `holder` names it) holds, for a
/// message about one that it lacks: "the state holds chains 901, 902", or "the state holds no
/// chain".
template <class Chains>
std::string HeldChains(std::string_view holder, const Chains& chains) {
  if (std::ranges::empty(chains)) {
    return fmt::format("the {} holds no chain", holder);
  }
  std::vector<std::string> ids;
  ids.reserve(std::ranges::size(chains));
  for (const auto& chain : chains) {
    ids.push_back(chain.ID.Big().String());
  }
  return fmt::format("the {} holds chain{} {}", holder, ids.size() == 1 ? "" : "s",
                     fmt::join(ids, ", "));
}

/// Refuses an id that is there twice: every stage finds a chain's settings by its id, so a second
/// chain with the same one would be ignored.
Status CheckChainsDiffer(std::span<const Hash> ids);

/// The deployment that the operator wants.
struct Intent {
  deployer::DeploymentStrategy DeploymentStrategy;
  uint64_t L1ChainID = 0;
  std::optional<deployer::TessaranRoles> TessaranRoles;
  bool FundDevAccounts = false;
  std::optional<ArtifactsLocator> L1ContractsLocator;
  std::optional<ArtifactsLocator> L2ContractsLocator;
  std::vector<ChainIntent> Chains;
  Overrides GlobalDeployOverrides;

  /// The first chain with this id.
  Result<const ChainIntent*> Chain(const Hash& id) const;

  BigInt L1ChainIDBig() const { return static_cast<int64_t>(L1ChainID); }

  /// Whether the L1 contracts are those of a published release.
  bool UsesL1Release() const { return L1ContractsLocator && L1ContractsLocator->IsTag(); }

  /// Checks all but the chains, and fills in the default locators and unset Tessaran roles.
  Status Check();

  Status WriteToFile(const Path& path) const;

  bool operator==(const Intent&) const = default;
};

CV_RECORD(Intent, CV_CAMEL_FIELD(DeploymentStrategy), CV_CAMEL_FIELD(L1ChainID),
          CV_CAMEL_FIELD(TessaranRoles), CV_CAMEL_FIELD(FundDevAccounts),
          CV_CAMEL_FIELD(L1ContractsLocator), CV_CAMEL_FIELD(L2ContractsLocator),
          CV_CAMEL_FIELD(Chains).NullIfEmpty(),
          CV_CAMEL_FIELD(GlobalDeployOverrides).NullIfEmpty());

}  // namespace cv::deployer
