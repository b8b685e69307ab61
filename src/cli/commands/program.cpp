#include "base/settings.h"
#include "cli/commands/commands.h"
#include "cli/logging.h"
#include "cli/version.h"

namespace cv::cli {

Command Program() {
  return {
      .Name = "cv-deployer",
      .Usage = "Tool to configure and deploy CV Chains.",
      .Version = FormatVersion(settings::kVersion, settings::kGitCommit, settings::kGitDate,
                               settings::kVersionMeta),
      .Flags = CLIFlagsWithCategory("DEPLOYER", ""),
      .Subcommands = {InitCommand(), ApplyCommand(), BootstrapCommand(), InspectCommand()},
  };
}

}  // namespace cv::cli
