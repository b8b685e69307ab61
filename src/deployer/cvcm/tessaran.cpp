#include "deployer/cvcm/tessaran.h"

#include "deployer/cvcm/run_script.h"

namespace cv::deployer::cvcm {

Result<DeployTessaranOutput> DeployTessaran(script::Host& host, DeployTessaranInput input) {
  return RunScript<DeployTessaranOutput>(host, input, "DeployTessaran.s.sol", "DeployTessaran");
}

}  // namespace cv::deployer::cvcm
