#pragma once

#include <cstdint>

// The fault-proof parameters of a standard chain, on which its L1 contracts and its deploy config
// agree.
namespace cv::deployer {

inline constexpr uint64_t kWithdrawalDelaySeconds = 604'800;
inline constexpr uint64_t kMinProposalSizeBytes = 126'000;
inline constexpr uint64_t kChallengePeriodSeconds = 86'400;
inline constexpr uint64_t kProofMaturityDelaySeconds = 604'800;
inline constexpr uint64_t kDisputeGameFinalityDelaySeconds = 302'400;

}  // namespace cv::deployer
