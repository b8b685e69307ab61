#pragma once

#include "base/environment.h"
#include "generated/settings.h"

/// The values of cmake/Settings.cmake, and those of them that a variable overrides.
namespace cv::settings {

/// The phrase of the development keys and accounts.
inline std::string DevMnemonic(const Environment& environment = SystemEnvironment) {
  return environment("DEPLOYER_DEV_MNEMONIC").value_or(std::string(kDevMnemonic));
}

/// The host and storage path of the release archives; empty if there is none.
inline std::string ReleaseBase(const Environment& environment = SystemEnvironment) {
  return environment("DEPLOYER_RELEASE_BASE").value_or(std::string(kReleaseBase));
}

}  // namespace cv::settings
