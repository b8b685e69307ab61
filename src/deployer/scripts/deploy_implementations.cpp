/*
 * Runs the implementations script, plain or in its Joralin variant, once the host knows which
 * artifact each label stands for.
 */
#include "deployer/scripts/deploy_implementations.h"

#include "deployer/scripts/run_script.h"

namespace cv::deployer::scripts {

Result<DeployImplementationsOutput> DeployImplementations(script::Host& host,
                                                          DeployImplementationsInput input) {
  const std::string_view variant = input.UseJoralin ? "Joralin" : "";

  const auto link_labels = [&]() -> Status {
    for (const auto& [label, linked] : kImplementationLabels) {
      // With the variant, `SystemConfigImpl` links to `SystemConfigJoralin` in
      // `SystemConfigJoralin.sol`; without it, to `SystemConfig` in `SystemConfig.sol`.
      const std::string contract = fmt::format("{}{}", linked.Contract, variant);
      const std::string file = variant.empty() ? std::string(linked.File) : contract + ".sol";
      CV_TRY(host.RememberOnLabel(std::string(label), file, contract), "failed to link {} label",
             linked.Contract);
    }
    return {};
  };
  // `RunScript` calls `link_labels` before it returns and doesn't keep it, so the references to
  // locals stay valid.
  return RunScript<DeployImplementationsOutput>(host, input, kDeployImplementationsScript, variant,
                                                link_labels);
}

}  // namespace cv::deployer::scripts
