#pragma once

#include <optional>

#include "base/context.h"
#include "base/environment.h"
#include "base/file.h"
#include "base/log/logger.h"
#include "crypto/keys.h"

namespace cv::deployer {

struct ApplyConfig {
  std::string L1RPCUrl;  ///< For the live strategy.
  Path Workdir;
  std::string PrivateKey;  ///< For the live strategy: hex digits, with or without "0x".
  std::optional<log::Logger> Logger;
  cv::Environment Environment = SystemEnvironment;

  /// Checks what every strategy needs, and gives the parsed key if there is one.
  Result<std::optional<crypto::PrivateKey>> Check() const;

  /// Checks what the live strategy needs besides.
  Status CheckLive() const;
};

/// Deploys what the work directory's intent asks for and its state doesn't hold yet. After a
/// failure the state holds the stages that were completed. Holds the work directory's lock
/// throughout.
Status Apply(const Context& context, const ApplyConfig& config);

}  // namespace cv::deployer
