#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/environment.h"
#include "base/result.h"

namespace cv::deployer {

/// A URL of RFC 3986.
struct URL {
  std::string Text;
  std::string Scheme;
  std::string Path;  ///< With its percent escapes decoded.

  /// The error shows no credentials.
  static Result<URL> Parse(std::string_view text);

  /// Puts "***" in place of the user, the password, the query and the fragment, where there are.
  void HideSecrets();

  bool operator==(const URL&) const = default;
};

/// Where a bundle of compiled contracts comes from: "tag://" and a release, "file://" and a
/// directory, or "https://" and an archive. One that was parsed has either a URL or a tag.
struct ArtifactsLocator {
  std::optional<deployer::URL> URL;
  std::string Tag;

  static Result<ArtifactsLocator> UnmarshalText(std::string_view text);
  Result<std::string> MarshalText() const;

  bool IsTag() const { return !Tag.empty(); }

  bool operator==(const ArtifactsLocator&) const = default;
};

ArtifactsLocator DefaultL1ContractsLocator();
ArtifactsLocator DefaultL2ContractsLocator();

/// A published release of the contracts.
struct Release {
  std::string_view Tag;
  std::string_view ContentHash;  ///< Names the archive.
  std::string_view SHA256;       ///< Of the archive, in hex; empty if this build knows none.
};

Result<Release> ReleaseFor(std::string_view tag);

/// The address of a release's archive. Fails if no release base is set.
Result<URL> StandardArtifactsURLForTag(std::string_view tag,
                                       const Environment& environment = SystemEnvironment);

}  // namespace cv::deployer
