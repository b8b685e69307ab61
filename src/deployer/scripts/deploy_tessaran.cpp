#include "deployer/scripts/deploy_tessaran.h"

#include "deployer/scripts/run_script.h"

namespace cv::deployer::scripts {

Result<DeployTessaranOutput> DeployTessaran(script::Host& host, DeployTessaranInput input) {
  return RunScript<DeployTessaranOutput>(host, input, "DeployTessaran.s.sol", "DeployTessaran");
}

}  // namespace cv::deployer::scripts
