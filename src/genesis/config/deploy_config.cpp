/*
 * Copies deployed L1 proxy addresses into a deploy config, and converts the config to and from
 * JSON through its record in the header, so a field that the record lacks is neither written nor
 * read.
 */
#include "genesis/config/deploy_config.h"

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "genesis/l1_deployments.h"

namespace cv::genesis {

void DeployConfig::SetDeployments(const L1Deployments& deployments) {
  L1StandardBridgeProxy = deployments.L1StandardBridgeProxy;
  L1CrossDomainMessengerProxy = deployments.L1CrossDomainMessengerProxy;
  L1ERC721BridgeProxy = deployments.L1ERC721BridgeProxy;
  SystemConfigProxy = deployments.SystemConfigProxy;
  CorvanePortalProxy = deployments.CorvanePortalProxy;
  // Its source has a longer name, unlike the five above.
  DAChallengeProxy = deployments.DataAvailabilityChallengeProxy;
}

void DeployConfig::MarshalJSON(json::Writer& writer) const { json::EncodeObject(writer, *this); }

Status DeployConfig::UnmarshalJSON(const json::Value& value) {
  return json::DecodeFields(value, *this);
}

}  // namespace cv::genesis
