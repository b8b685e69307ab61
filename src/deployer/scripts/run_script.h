/*
 * Carries out one run of a deployment script: the records go into the host at two new addresses,
 * the script is loaded, and its `Run` gets those addresses. The script reads the input and writes
 * the output through them, and `output` is returned after success. A failing step ends the run
 * with its error.
 */
#pragma once

#include "deployer/scripts/bundle_contracts.h"
#include "script/script.h"

namespace cv::deployer::scripts {

struct DeployScript {
  std::function<Status(Address input, Address output)> Run;
};

CV_RECORD(DeployScript, CV_FIELD(Run));

/// Binds `input` and a fresh output, loads `script` with `variant` after its contract's name, calls
/// `prepare` if there is one, and runs the script.
template <class Output, class Input>
Result<Output> RunScript(script::Host& host, Input& input, const BundleContract& script,
                         std::string_view variant = {},
                         const std::function<Status()>& prepare = {}) {
  const std::string file(script.File);
  // Only the contract's name takes the variant: `DeployImplementationsJoralin` is still looked up
  // in `DeployImplementations.s.sol`.
  const std::string contract = fmt::format("{}{}", script.Contract, variant);
  // Declared before the bindings, so that it is destroyed after the one that writes to it.
  Output output;
  const Address input_address = host.NewScriptAddress();
  const Address output_address = host.NewScriptAddress();

  const script::Cleanup bound_input = CV_TRY(WithPrecompileAtAddress(host, input_address, input),
                                             "failed to insert {} precompile", TypeName<Input>());
  const script::Cleanup bound_output =
      CV_TRY(WithPrecompileAtAddress(host, output_address, output, script::WithFieldSetter),
             "failed to insert {} precompile", TypeName<Output>());
  const auto deployed = CV_TRY(script::WithScript<DeployScript>(host, file, contract),
                               "failed to load {} script", contract);

  if (prepare) {
    CV_TRY(prepare());
  }
  CV_TRY(deployed.Run(input_address, output_address), "failed to run {} script", contract);
  return output;
}

}  // namespace cv::deployer::scripts
