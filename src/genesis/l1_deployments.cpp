/*
 * Walks a chain's L1 contract addresses by field name, to tell which contract has a given address
 * and which needed one has none. Both lookups pass a condition to FindName, which goes through the
 * fields with ForEach. Field order therefore decides which contract is reported.
 */
#include "genesis/l1_deployments.h"

#include "genesis/config/deploy_config.h"

namespace cv::genesis {
namespace {

bool IsNeeded(std::string_view name, const DeployConfig& config) {
  if (name.starts_with("DisputeGameFactory")) {
    return config.UseFaultProofs;
  }
  // The exact comparison leaves out CorvanePortalProxy, which is needed either way. The prefix
  // also covers L2OutputOracleProxy.
  if (name == "CorvanePortal" || name.starts_with("L2OutputOracle")) {
    return !config.UseFaultProofs;
  }
  if (name.starts_with("DataAvailabilityChallenge")) {
    return config.UseAltDA;
  }
  return true;
}

/// The name of the first contract that `matches`; empty if none does.
std::string_view FindName(const L1Deployments& deployments, const auto& matches) {
  std::string_view found;
  deployments.ForEach([&](std::string_view name, const Address& address) {
    // ForEach can't be stopped early, so later matches are ignored once a name is held.
    if (found.empty() && matches(name, address)) {
      found = name;
    }
  });
  return found;
}

}  // namespace

void L1Deployments::ForEach(
    const std::function<void(std::string_view name, const Address&)>& visit) const {
  ForEachField<L1Deployments>([&](const auto& field) { visit(field.Name, field.Of(*this)); });
}

std::string_view L1Deployments::GetName(const Address& address) const {
  return FindName(*this, [&](std::string_view, const Address& each) { return each == address; });
}

Status L1Deployments::Check(const DeployConfig& config) const {
  const std::string_view missing = FindName(*this, [&](std::string_view name, const Address& each) {
    return each.IsZero() && IsNeeded(name, config);
  });
  return missing.empty() ? Status() : Errorf("{} is not set", missing);
}

}  // namespace cv::genesis
