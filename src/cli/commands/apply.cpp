#include "deployer/apply.h"

#include "cli/commands/commands.h"
#include "cli/commands/shared_flags.h"
#include "cli/logging.h"
#include "cli/tuning.h"
#include "deployer/interrupt.h"

namespace cv::cli {
namespace {

Status ApplyCLI(const Invocation& invocation) {
  TuneForScripts();

  const deployer::ApplyConfig config = {
      .L1RPCUrl = invocation.Text("l1-rpc-url"),
      .Workdir = invocation.Text("workdir"),
      .PrivateKey = invocation.Text("private-key"),
      .Logger = InstallLogger(invocation),
  };
  return deployer::Apply(deployer::WithCancelOnInterrupt(Context()), config);
}

}  // namespace

Command ApplyCommand() {
  return {
      .Name = "apply",
      .Usage = "applies a chain intent to the chain",
      .Flags = {L1RPCURLFlag(), WorkdirFlag(), PrivateKeyFlag()},
      .Action = ApplyCLI,
  };
}

}  // namespace cv::cli
