/*
 * Hands the tessaran script to `RunScript`, which binds both records, runs it and returns the
 * filled output.
 */
#include "deployer/scripts/deploy_tessaran.h"

#include "deployer/scripts/run_script.h"

namespace cv::deployer::scripts {

Result<DeployTessaranOutput> DeployTessaran(script::Host& host, DeployTessaranInput input) {
  return RunScript<DeployTessaranOutput>(host, input, kDeployTessaranScript);
}

}  // namespace cv::deployer::scripts
