#include "deployer/bootstrap.h"

#include "cli/commands/commands.h"
#include "cli/commands/shared_flags.h"
#include "cli/logging.h"
#include "deployer/interrupt.h"

namespace cv::cli {
namespace {

Status CVCMCLI(const Invocation& invocation) {
  const log::Logger logger = InstallLogger(invocation);
  // None given is for the config's check to name.
  std::optional<deployer::ArtifactsLocator> locator;
  if (const std::string& text = invocation.Text("artifacts-locator"); !text.empty()) {
    locator =
        CV_TRY(deployer::ArtifactsLocator::UnmarshalText(text), "failed to parse artifacts URL");
  }

  const deployer::CVCMConfig config = {
      .L1RPCUrl = invocation.Text("l1-rpc-url"),
      .PrivateKey = invocation.Text("private-key"),
      .Logger = logger,
      .ArtifactsLocator = locator,
  };
  return deployer::CVCM(deployer::WithCancelOnInterrupt(Context()), config);
}

}  // namespace

Command BootstrapCommand() {
  const Flag artifacts_locator = {
      .Name = "artifacts-locator",
      .EnvVar = "DEPLOYER_ARTIFACTS_LOCATOR",
      .Usage = "Locator for artifacts.",
      .Secret = true,  // A URL may hold a password.
  };
  const Command cvcm = {
      .Name = "cvcm",
      .Usage = "Bootstrap an instance of CVCM.",
      .Flags = {L1RPCURLFlag(), PrivateKeyFlag(), artifacts_locator},
      .Action = CVCMCLI,
  };
  return {
      .Name = "bootstrap",
      .Usage = "bootstraps global contract instances",
      .Subcommands = {cvcm},
  };
}

}  // namespace cv::cli
