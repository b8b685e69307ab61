#pragma once

#include <optional>

#include "base/context.h"
#include "base/log/logger.h"
#include "base/output.h"
#include "crypto/keys.h"
#include "deployer/artifacts/locator.h"

namespace cv::deployer {

struct CVCMConfig {
  std::string L1RPCUrl;
  std::string PrivateKey;  ///< Hex digits, with or without "0x".
  std::optional<log::Logger> Logger;
  std::optional<deployer::ArtifactsLocator> ArtifactsLocator;
  OutputTarget Output = ToStdOut();
  cv::Environment Environment = SystemEnvironment;

  /// Checks that nothing is missing, and gives the parsed key.
  Result<crypto::PrivateKey> Check() const;
};

/// Deploys a new contracts manager and new implementations for the published federation of the
/// node's chain, and writes their addresses as JSON. No work directory is involved.
Status CVCM(const Context& context, const CVCMConfig& config);

}  // namespace cv::deployer
