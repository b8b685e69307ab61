#pragma once

#include <mutex>

#include "codec/abi/revert.h"
#include "script/forge/artifacts_fs.h"

namespace cv::script {

/// What the artifacts of a bundle tell of its code where that runs elsewhere: the words for a
/// revert, which name the custom errors of every contract of the bundle, and the contract that
/// init code creates. The bundle is read on first use, since only a revert that no standard error
/// tells, or a refusal, asks; an artifact that can't be read names nothing. May be asked from any
/// thread.
class Catalog {
 public:
  /// Knows no bundle: a revert is told as an `Error(string)` or a `Panic(uint256)` alone.
  Catalog() = default;
  explicit Catalog(ArtifactsFS artifacts) : artifacts_(std::move(artifacts)) {}

  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  /// Why code that reverted with `data` did, as `abi::RevertDecoder::Reason` tells it.
  std::string Reason(ByteView data) const;

  /// The message, the panic or the custom error, as `abi::RevertDecoder::Unpack` gives it.
  Result<std::string> Unpack(ByteView data) const;

  /// The name of the contract whose creation code begins `init_code`, if any does.
  std::optional<std::string> ContractCreatedBy(ByteView init_code) const;

 private:
  struct Known {
    abi::RevertDecoder Errors;
    /// Creation code by contract, the longest first, so that a contract's code that begins with
    /// another's is named for itself.
    std::vector<std::pair<Bytes, std::string>> Creations;
  };

  const Known& Read() const;

  std::optional<ArtifactsFS> artifacts_;
  mutable std::once_flag read_;
  mutable Known known_;
};

}  // namespace cv::script
