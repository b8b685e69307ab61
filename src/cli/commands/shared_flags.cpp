#include "cli/commands/shared_flags.h"

#include <filesystem>

namespace cv::cli {

Flag WorkdirFlag() {
  std::error_code unreadable;  // Then there is no default, and the commands say so.
  return {
      .Name = "workdir",
      .Alias = "outdir",
      .Default = std::filesystem::current_path(unreadable),
      .EnvVar = "DEPLOYER_WORKDIR",
      .Usage = "Directory storing intent and stage. Defaults to the current directory.",
  };
}

Flag L1RPCURLFlag() {
  return {
      .Name = "l1-rpc-url",
      .EnvVar = "L1_RPC_URL",
      .Usage =
          "RPC URL for the L1 chain. Must be set for live chains. Can be blank for chains "
          "deploying to local allocs files.",
      .Secret = true,
  };
}

Flag PrivateKeyFlag() {
  return {
      .Name = "private-key",
      .EnvVar = "DEPLOYER_PRIVATE_KEY",
      .Usage = "Private key of the deployer account.",
      .Secret = true,
  };
}

}  // namespace cv::cli
