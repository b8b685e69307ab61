/*
 * Pairs the tessaran script's input with its output as records that the host can bind. The caller
 * sets the input before the run, and the script fills the output during it. A field takes part
 * through its entry in the record list.
 */
#pragma once

#include "chain/protocol_version.h"
#include "deployer/scripts/script_records.h"

namespace cv::deployer::scripts {

struct DeployTessaranInput : ScriptInput {
  Address TessaranProxyAdminOwner;
  Address ProtocolVersionsOwner;
  Address Guardian;
  bool Paused = false;
  chain::ProtocolVersion RequiredProtocolVersion;
  chain::ProtocolVersion RecommendedProtocolVersion;
};

CV_RECORD(DeployTessaranInput, CV_GROUP(ScriptInput), CV_FIELD(TessaranProxyAdminOwner),
          CV_FIELD(ProtocolVersionsOwner), CV_FIELD(Guardian), CV_FIELD(Paused),
          CV_FIELD(RequiredProtocolVersion), CV_FIELD(RecommendedProtocolVersion));

struct DeployTessaranOutput : ScriptOutput {
  // The stage names this member in its `Renamed` pair, so a new name here has to be changed there
  // as well.
  Address TessaranProxyAdmin;
  Address TessaranConfigImpl;
  Address TessaranConfigProxy;
  Address ProtocolVersionsImpl;
  Address ProtocolVersionsProxy;
};

CV_RECORD(DeployTessaranOutput, CV_GROUP(ScriptOutput), CV_FIELD(TessaranProxyAdmin),
          CV_FIELD(TessaranConfigImpl), CV_FIELD(TessaranConfigProxy),
          CV_FIELD(ProtocolVersionsImpl), CV_FIELD(ProtocolVersionsProxy));

/// Runs the script that deploys the configuration contracts of a federation.
Result<DeployTessaranOutput> DeployTessaran(script::Host& host, DeployTessaranInput input);

}  // namespace cv::deployer::scripts
