#pragma once

#include "base/address.h"
#include "base/keccak.h"

/// Alternative data availability: batches live elsewhere, and L1 holds commitments to them.
namespace cv::altda {

enum class CommitmentType : uint8_t { Keccak256, Generic };

inline constexpr std::string_view KeccakCommitmentString = "KeccakCommitment";
inline constexpr std::string_view GenericCommitmentString = "GenericCommitment";

inline Result<CommitmentType> CommitmentTypeFromString(std::string_view text) {
  if (text == KeccakCommitmentString) {
    return CommitmentType::Keccak256;
  }
  if (text == GenericCommitmentString) {
    return CommitmentType::Generic;
  }
  return Errorf("invalid commitment type: {}", text);
}

/// The settings as a data-availability client takes them. Windows are in L1 blocks.
struct Config {
  Address DAChallengeContractAddress;
  altda::CommitmentType CommitmentType = altda::CommitmentType::Keccak256;
  uint64_t ChallengeWindow = 0;
  uint64_t ResolveWindow = 0;

  bool operator==(const Config&) const = default;
};

inline constexpr std::string_view ChallengeStatusEventABI =
    "ChallengeStatusChanged(uint256,bytes,uint8)";

inline Hash ChallengeStatusEventTopic() { return Keccak256(AsBytes(ChallengeStatusEventABI)); }

}  // namespace cv::altda
