#pragma once

#include <functional>

#include "base/context.h"
#include "base/log/logger.h"
#include "deployer/artifacts/locator.h"
#include "script/forge/dir_fs.h"

namespace cv::deployer {

inline constexpr FixedError ErrUnsupportedArtifactsScheme{"unsupported artifacts URL scheme"};

/// An open bundle. One that was downloaded is removed from the disk when this is destroyed.
class Artifacts {
 public:
  explicit Artifacts(Path directory, Path temporary = {})
      : fs_(std::move(directory)), temporary_(std::move(temporary)) {}
  Artifacts(Artifacts&& other) noexcept
      : fs_(std::move(other.fs_)), temporary_(std::exchange(other.temporary_, {})) {}
  ~Artifacts() { (void)Cleanup(); }

  const script::StatDirFs& FS() const { return fs_; }

  /// Removes a download now, for callers who want to hear of a failure.
  Status Cleanup();

 private:
  script::StatDirFs fs_;
  Path temporary_;
};

/// Removes a download, and logs `warning` if that fails.
void CleanUp(Artifacts& artifacts, const log::Logger& logger, std::string_view warning);

/// Hears of the first bytes and then at most once a second. `total` is -1 if it is unknown.
using DownloadProgressor = std::function<void(int64_t current, int64_t total)>;

DownloadProgressor LogProgress(log::Logger logger);

/// Opens a directory in place, without looking at it, or downloads and unpacks an archive. A
/// failure leaves nothing on the disk.
Result<Artifacts> DownloadArtifacts(const Context& context, const ArtifactsLocator& locator,
                                    const DownloadProgressor& progress = {},
                                    const Environment& environment = SystemEnvironment);

/// The same for a URL. An archive must have the hex digest `sha256`, unless that is empty.
Result<Artifacts> DownloadArtifacts(const Context& context, const URL& url, std::string_view sha256,
                                    const DownloadProgressor& progress = {},
                                    const Environment& environment = SystemEnvironment);

}  // namespace cv::deployer
