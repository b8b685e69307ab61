# Every value that a release build supplies. Override them with -D.

set(CV_VERSION "v0.0.0" CACHE STRING "First part of the version text")
set(CV_GIT_COMMIT "" CACHE STRING "Commit in the version text")
set(CV_GIT_DATE "" CACHE STRING "Date in the version text")
set(CV_VERSION_META "dev" CACHE STRING "Last part of the version text")
set(CV_GIT_TAG "" CACHE STRING "Release tag of the chain library, such as v1.2.3")

set(CV_RELEASE_BASE "" CACHE STRING "Host and storage path of the release archives")
set(CV_L1_RELEASE_SHA256 "" CACHE STRING "Digest of the L1 release's archive; empty for no check")
set(CV_L2_RELEASE_SHA256 "" CACHE STRING "Digest of the L2 release's archive; empty for no check")

# The public test phrase of Anvil and Hardhat: anyone can sign with its keys.
set(CV_DEV_MNEMONIC "test test test test test test test test test test test junk"
  CACHE STRING "BIP-39 phrase of the development keys")

# A placeholder, which is the digest of nothing.
set(CV_ABSOLUTE_PRESTATE "0x0000000000000000000000000000000000000000000000000000000000000001"
  CACHE STRING "Digest of the fault-proof program's initial state")

set(CV_DATA_DIR "${PROJECT_SOURCE_DIR}/data"
  CACHE PATH "Folder of the embedded documents: the registry and the standard versions")

string(REPEAT "[0-9a-f]" 64 digest)
if(NOT CV_ABSOLUTE_PRESTATE MATCHES "^0x${digest}$")
  message(FATAL_ERROR "CV_ABSOLUTE_PRESTATE must be 0x and 64 lower-case hex digits")
endif()

file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/include/generated/settings.h" @ONLY CONTENT [[
#pragma once
#include <string_view>
namespace cv::settings {
inline constexpr std::string_view kVersion = "@CV_VERSION@";
inline constexpr std::string_view kGitCommit = "@CV_GIT_COMMIT@";
inline constexpr std::string_view kGitDate = "@CV_GIT_DATE@";
inline constexpr std::string_view kVersionMeta = "@CV_VERSION_META@";
inline constexpr std::string_view kGitTag = "@CV_GIT_TAG@";
inline constexpr std::string_view kReleaseBase = "@CV_RELEASE_BASE@";
inline constexpr std::string_view kL1ReleaseSHA256 = "@CV_L1_RELEASE_SHA256@";
inline constexpr std::string_view kL2ReleaseSHA256 = "@CV_L2_RELEASE_SHA256@";
inline constexpr std::string_view kDevMnemonic = "@CV_DEV_MNEMONIC@";
inline constexpr std::string_view kAbsolutePrestate = "@CV_ABSOLUTE_PRESTATE@";
}
]])
