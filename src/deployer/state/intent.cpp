/*
 * Checks the operator's intent and fills in what may be left out. The checks change the object, so
 * they must run before code that relies on the defaults. Intent::Check doesn't look at the chains:
 * each has its own Check, and CheckChainsDiffer compares their ids.
 */
#include "deployer/state/intent.h"

#include <set>

#include "base/documents.h"
#include "deployer/standard.h"
#include "deployer/state/workdir.h"

namespace cv::deployer {
namespace {

// A zero address stands for a role that isn't set.
Status RequireRole(const Address& holder, std::string_view role) {
  return holder.IsZero() ? Errorf("{} must be set", role) : Status();
}

void DefaultRole(Address& holder, const Address& fallback) {
  if (holder.IsZero()) {
    holder = fallback;
  }
}

// Also fails for an L1 chain without published releases, as there is then no document to search.
Status CheckProduction(uint64_t l1_chain_id, const std::string& tag) {
  if (!CV_TRY(StandardL1VersionsFor(l1_chain_id)).contains(tag)) {
    return Errorf("tag '{}' not found in standard versions", tag);
  }
  return {};
}

Status CheckDevelopment(std::optional<TessaranRoles>& roles) {
  if (!roles) {
    return Errorf("tessaranRoles must be set");
  }
  // Must come first, since this owner is the fallback for the other two roles.
  CV_TRY(RequireRole(roles->ProxyAdminOwner, "proxyAdminOwner"));
  DefaultRole(roles->ProtocolVersionsOwner, roles->ProxyAdminOwner);
  DefaultRole(roles->Guardian, roles->ProxyAdminOwner);
  return {};
}

}  // namespace

// Takes any text; Check is what refuses a wrong one.
Result<DeploymentStrategy> DeploymentStrategy::UnmarshalText(std::string_view text) {
  return DeploymentStrategy{std::string(text)};
}

Status DeploymentStrategy::Check() const {
  if (!IsLive() && Text != "genesis") {
    return Errorf("deployment strategy must be 'live' or 'genesis'");
  }
  return {};
}

Status ChainIntent::Check() {
  if (ID.IsZero()) {
    return Errorf("id must be set");
  }
  CV_TRY(RequireRole(Roles.ProxyAdminOwner, "proxyAdminOwner"));
  DefaultRole(Roles.SystemConfigOwner, Roles.ProxyAdminOwner);
  DefaultRole(Roles.GovernanceTokenOwner, Roles.ProxyAdminOwner);
  CV_TRY(RequireRole(Roles.UnsafeBlockSigner, "unsafeBlockSigner"));
  return RequireRole(Roles.Batcher, "batcher");
}

Status CheckChainsDiffer(std::span<const Hash> ids) {
  std::set<Hash> seen;
  for (const Hash& id : ids) {
    if (!seen.insert(id).second) {
      return Errorf("L2 chain ID {} is in the intent twice", id.Big());
    }
  }
  return {};
}

Result<const ChainIntent*> Intent::Chain(const Hash& id) const {
  const auto chain = std::ranges::find(Chains, id, &ChainIntent::ID);
  if (chain == Chains.end()) {
    return Errorf("chain {} not found: {}", id.Big(), HeldChains("intent", Chains));
  }
  // Points into Chains, so adding or removing chains can invalidate it.
  return &*chain;
}

Status Intent::Check() {
  CV_TRY(DeploymentStrategy.Check());
  if (L1ChainID == 0) {
    return Errorf("l1ChainID must be set");
  }

  // Set before UsesL1Release is asked, which takes an unset locator for no release, and before the
  // locators are dereferenced below.
  L1ContractsLocator = L1ContractsLocator.value_or(DefaultL1ContractsLocator());
  L2ContractsLocator = L2ContractsLocator.value_or(DefaultL2ContractsLocator());

  CV_TRY(UsesL1Release() ? CheckProduction(L1ChainID, L1ContractsLocator->Tag)
                         : CheckDevelopment(TessaranRoles));
  if (L2ContractsLocator->IsTag()) {
    // The release itself isn't needed here, just the failure if the look-up has one.
    CV_TRY(ReleaseFor(L2ContractsLocator->Tag));
  }
  return {};
}

Status Intent::WriteToFile(const Path& path) const {
  return WriteTOML(*this, ToAtomicFile(path, kWorkdirFileMode));
}

}  // namespace cv::deployer
