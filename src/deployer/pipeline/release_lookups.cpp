/*
 * Fills the zero address fields of a release's record by asking L1 through one chain's proxies,
 * address manager and contracts manager. `LookupsFor` turns the missing fields into closures that
 * hold references into the record, and `SetImplementationAddresses` runs them at once, a thread
 * for each, then joins them and merges their statuses. No lock guards the record: this holds as
 * long as no two closures write the same field, nor one reads what another writes.
 */
#include "deployer/pipeline/release_lookups.h"

#include "base/thread_group.h"
#include "deployer/cvcm/contract.h"
#include "deployer/l1_node.h"
#include "deployer/l1_reader.h"
#include "genesis/constants.h"

namespace cv::deployer::pipeline {
namespace {

using Shared = ImplementationsDeployment;

/// An implementation, and the chain's EIP-1967 proxy that stands before it.
struct Proxied {
  // Pointers to members, so that one table serves whatever record and chain are passed in.
  Address Shared::* Implementation;
  Address ChainDeployment::* Proxy;
};

constexpr Proxied kProxied[] = {
    {&Shared::DelayedWETHImplAddress, &ChainDeployment::DelayedWETHPermissionedGameProxyAddress},
    {&Shared::CorvanePortalImplAddress, &ChainDeployment::CorvanePortalProxyAddress},
    {&Shared::SystemConfigImplAddress, &ChainDeployment::SystemConfigProxyAddress},
    {&Shared::L1ERC721BridgeImplAddress, &ChainDeployment::L1ERC721BridgeProxyAddress},
    {&Shared::L1StandardBridgeImplAddress, &ChainDeployment::L1StandardBridgeProxyAddress},
    {&Shared::CorvaneMintableERC20FactoryImplAddress,
     &ChainDeployment::CorvaneMintableERC20FactoryProxyAddress},
    {&Shared::DisputeGameFactoryImplAddress, &ChainDeployment::DisputeGameFactoryProxyAddress},
};

/// Fills fields of the record that no other look-up touches. Storage is read at `block`.
using Lookup = std::function<Status(const Context&, eth::Client&, const Hash& block)>;

// `target` is held by reference and must outlive the look-up. A failed read returns before the
// assignment, so the field stays zero and a later call asks for it again.
Lookup ThroughProxy(const Address& proxy, Address& target) {
  return
      [proxy, &target](const Context& context, eth::Client& client, const Hash& block) -> Status {
        target = BytesToAddress(
            CV_TRY(client.StorageAtHash(context, proxy, genesis::ImplementationSlot, block)));
        return {};
      };
}

Lookup ThroughAddressManager(const Address& manager, std::string_view name, Address& target) {
  return [=, &target](const Context& context, eth::Client& client, const Hash&) -> Status {
    target =
        CV_TRY(cvcm::Contract(manager, client).GetAddressByNameViaAddressManager(context, name));
    return {};
  };
}

// The oracle's address is read from the MIPS contract, so the two are one look-up whose steps run
// in order. If the second step fails, the MIPS address stays recorded.
Lookup MipsAndOracle(std::string_view release, bool with_mips, Shared& record) {
  return [=, &record](const Context& context, eth::Client& client, const Hash&) -> Status {
    if (with_mips) {
      const cvcm::Contract manager(record.CvcmProxyAddress, client);
      record.MipsSingletonAddress =
          CV_TRY(manager.GetCVCMImplementationAddress(context, release, "MIPS"));
    }
    const cvcm::Contract mips(record.MipsSingletonAddress, client);
    record.PreimageOracleSingletonAddress = CV_TRY(mips.GenericAddressGetter(context, "oracle"));
    return {};
  };
}

std::vector<Lookup> LookupsFor(std::string_view release, const ChainDeployment& chain,
                               Singletons singletons, Shared& record) {
  std::vector<Lookup> lookups;
  for (const auto& [implementation, proxy] : kProxied) {
    if ((record.*implementation).IsZero()) {
      lookups.push_back(ThroughProxy(chain.*proxy, record.*implementation));
    }
  }

  if (Address& messenger = record.L1CrossDomainMessengerImplAddress; messenger.IsZero()) {
    lookups.push_back(ThroughAddressManager(chain.AddressManagerAddress,
                                            "ZEM_L1CrossDomainMessenger", messenger));
  }

  // With `kIfMissing`, a known MIPS and a zero oracle give `with_mips` false: the look-up still
  // runs, but asks just for the oracle. With both known, none is added.
  const bool with_mips = singletons == Singletons::kAlways || record.MipsSingletonAddress.IsZero();
  if (with_mips || record.PreimageOracleSingletonAddress.IsZero()) {
    lookups.push_back(MipsAndOracle(release, with_mips, record));
  }
  return lookups;
}

}  // namespace

Status SetImplementationAddresses(const Context& context, eth::Client& client,
                                  std::string_view release, const ChainDeployment& chain,
                                  Singletons singletons, ImplementationsDeployment& record) {
  const std::vector<Lookup> lookups = LookupsFor(release, chain, singletons, record);
  if (lookups.empty()) {
    return {};
  }
  // The proxies' slots are all read at this one block's hash, so a head that moves meanwhile can't
  // mix their answers. The look-ups that call contracts ignore it.
  const chain::Header latest =
      CV_TRY(VerifiedLatestHeader(context, client), "failed to get latest block by number");
  const Hash block = CV_TRY(latest.Hash());

  // Each waits for the node, so each has a thread of its own.
  std::vector<Status> reports(lookups.size());
  // `reports` has its full size before any thread starts, and each thread writes its own element.
  ThreadGroup running;
  for (size_t i = 0; i < lookups.size(); ++i) {
    running.Run(
        [&, i, request = ForRequest(context)] { reports[i] = lookups[i](request, client, block); });
  }
  running.Join();

  // Where several look-ups fail, the last in list order is the one reported.
  Status outcome;
  for (const Status& found : reports) {
    if (!found) {
      outcome = found;
    }
  }
  return outcome.map_error(Wrap("failed to set implementation addresses"));
}

}  // namespace cv::deployer::pipeline
