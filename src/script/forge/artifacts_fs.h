#pragma once

#include "script/forge/artifact.h"
#include "script/forge/dir_fs.h"

namespace cv::script {

/// The output of a Forge build: a directory for each source file, and in it an artifact for each
/// contract. `name` is that of a source file, such as "Deploy.s.sol".
struct ArtifactsFS {
  StatDirFs FS;

  /// Reads the file anew each time.
  Result<Artifact> ReadArtifact(std::string_view name, std::string_view contract) const;

  /// The names of the source files.
  Result<std::vector<std::string>> ListArtifacts() const;
  Result<std::vector<std::string>> ListContracts(std::string_view name) const;
};

/// Where an artifact lies below the output directory.
std::string ArtifactPath(std::string_view name, std::string_view contract);

}  // namespace cv::script
