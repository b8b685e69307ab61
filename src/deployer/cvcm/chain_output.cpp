/*
 * Finds the manager's event for one chain among a receipt's logs and decodes it in two layers: the
 * event's data yields a byte string, which is itself the ABI encoding of a tuple of addresses.
 */
#include "deployer/cvcm/chain_output.h"

#include "deployer/cvcm/deployed_event.h"

namespace cv::deployer::cvcm {
namespace {

struct EventData {
  Bytes DeployOutput;
};

CV_RECORD(EventData, CV_FIELD(DeployOutput));

}  // namespace

Result<scripts::DeployCVChainOutput> DecodeOutput(ByteView payload) {
  std::vector<abi::ArgumentMarshaling> components;
  // The tuple's layout follows the struct's fields, so adding, removing or reordering one there
  // changes how the payload is read.
  ForEachField<scripts::DeployCVChainOutput>([&](const FieldNames& field) {
    components.push_back({.Name = std::string(field.Name), .Type = "address"});
  });
  const abi::Arguments outputs = {{"output", Must(abi::NewType("tuple", {}, components))}};

  scripts::DeployCVChainOutput output;
  CV_TRY(abi::Set(output, CV_TRY(outputs.Unpack(payload)).front()));
  return output;
}

Result<DeployedChain> OutputOf(const chain::Log& log, const abi::ABI& manager) {
  EventData data;
  CV_TRY(manager.UnpackIntoInterface(data, "Deployed", log.Data),
         "failed to unpack Deployed event");
  // `Sent` and `TakenAt` stay empty here; a caller that broadcast the call adds its results
  // afterwards.
  return DeployedChain{
      .Output = CV_TRY(DecodeOutput(data.DeployOutput), "failed to unpack DeployOutput"),
      .Block = log.BlockHash,
  };
}

Result<DeployedChain> OutputIn(const chain::Receipt& receipt, const abi::ABI& manager,
                               const Address& at, const BigInt& chain_id, const Address& deployer) {
  for (const chain::Log& log : receipt.Logs) {
    // With an ABI that lacks the event, no log is examined and the search ends in the error below.
    // Otherwise the first match wins.
    if (manager.Events.contains("Deployed") &&
        CV_TRY(IsDeployedEvent(manager, log, at, chain_id, deployer))) {
      return OutputOf(log, manager);
    }
  }
  return Errorf("failed to find Deployed event");
}

}  // namespace cv::deployer::cvcm
