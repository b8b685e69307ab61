#include "deployer/scripts/deploy_implementations.h"

#include "deployer/scripts/run_script.h"

namespace cv::deployer::scripts {

Result<DeployImplementationsOutput> DeployImplementations(script::Host& host,
                                                          DeployImplementationsInput input) {
  const std::string variant = input.UseJoralin ? "Joralin" : "";

  const auto link = [&](const std::string& label, const std::string& name) -> Status {
    const std::string contract = name + variant;
    CV_TRY(host.RememberOnLabel(label, contract + ".sol", contract), "failed to link {} label",
           name);
    return {};
  };
  const auto link_labels = [&]() -> Status {
    CV_TRY(link("CVContractsManager", "CVContractsManager"));
    return link("SystemConfigImpl", "SystemConfig");
  };

  return RunScript<DeployImplementationsOutput>(host, input, "DeployImplementations.s.sol",
                                                "DeployImplementations" + variant, link_labels);
}

}  // namespace cv::deployer::scripts
