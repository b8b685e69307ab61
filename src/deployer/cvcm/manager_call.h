#pragma once

#include "codec/abi/abi.h"
#include "deployer/scripts/deploy_cvchain.h"

// The contracts manager's `deploy` takes the chain's input, the record that the script reads, as
// its argument: each component is the field of the same name, or of the ABI name that the field's
// description gives, and the components of a tuple within it, as the chain's roles, are fields of
// the same record. An integer that the manager takes wider than the record holds it is widened on
// the way in, and must fit on the way back.
namespace cv::deployer::cvcm {

/// Fails unless the contracts manager's interface takes the call that deploys a chain and tells of
/// it in an event that the tool can find, as a bundle's manager may not.
Status CheckManagerInterface(const abi::ABI& manager);

/// The call of the manager's `deploy` with `input`. Fails where the manager's argument has a
/// component that the input lacks, or one of another type.
Result<Bytes> PackDeployCall(const abi::ABI& manager, const scripts::DeployCVChainInput& input);

/// What a call of the manager's `deploy` hands it, as `manager` reads `call`; none if `call` calls
/// another function. `CvcmProxy` is left zero: the call's target is the manager.
Result<std::optional<scripts::DeployCVChainInput>> DeployInputOf(const abi::ABI& manager,
                                                                 ByteView call);

/// Whether `call`, as `manager` reads it, deploys the chain of `input` with its salt: one drawn on
/// the same salt put the chain's contracts where this one would, whatever its roles or settings.
bool DeploysWithTheSalt(const abi::ABI& manager, ByteView call,
                        const scripts::DeployCVChainInput& input);

}  // namespace cv::deployer::cvcm
