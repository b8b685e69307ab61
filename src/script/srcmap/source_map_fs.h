#pragma once

#include "script/srcmap/source_map.h"

namespace cv::script {

struct Artifact;

/// The root of a Forge project, whose build cache tells which source file each id stands for.
struct SourceMapFS {
  StatDirFs FS;

  /// The source map of an artifact's runtime code.
  Result<script::SourceMap> SourceMap(const Artifact& artifact, const std::string& contract) const;

  /// The sources of the build that compiled a contract. An empty version picks the only build.
  Result<SourcePaths> ReadSourceIDs(const std::string& path, const std::string& contract,
                                    const std::string& compiler_version) const;
};

}  // namespace cv::script
