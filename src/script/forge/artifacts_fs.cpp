/*
 * Finds and reads the artifacts of a build, which lie at "name/contract.json" below the output
 * directory. A name from `ListArtifacts` can be passed to `ListContracts`, and both results
 * together lead `ReadArtifact` to a file. Nothing is cached here.
 */
#include "script/forge/artifacts_fs.h"

#include "base/text.h"

namespace cv::script {
namespace {

constexpr std::string_view kArtifactEnding = ".json";

Result<Artifact> DecodeArtifact(std::string text) {
  Artifact artifact;
  CV_TRY(artifact.UnmarshalJSON(CV_TRY(json::ParseFirst(std::move(text))).first));
  return artifact;
}

}  // namespace

std::string ArtifactPath(std::string_view name, std::string_view contract) {
  return JoinPath(name, fmt::format("{}{}", contract, kArtifactEnding));
}

Result<Artifact> ArtifactsFS::ReadArtifact(std::string_view name, std::string_view contract) const {
  const std::string path = ArtifactPath(name, contract);
  std::string text = CV_TRY(FS.Read(path), "failed to open artifact {}", Quote(path));
  return CV_TRY(DecodeArtifact(std::move(text)), "failed to decode artifact {}", Quote(name));
}

Result<std::vector<std::string>> ArtifactsFS::ListArtifacts() const {
  std::vector<std::string> names = CV_TRY(FS.ReadDir("."), "failed to list artifacts");
  // The name alone decides, so a plain file that ends in ".sol" is listed too, and only
  // `ListContracts` refuses it.
  std::erase_if(names, [](const std::string& name) { return !name.ends_with(".sol"); });
  return names;
}

Result<std::vector<std::string>> ArtifactsFS::ListContracts(std::string_view name) const {
  const FileInfo info = CV_TRY(FS.Stat(name), "failed to open artifact {}", Quote(name));
  if (!info.IsDir) {
    return Errorf("no dir for artifact {}, but got file", Quote(name));
  }

  const std::vector<std::string> files =
      CV_TRY(FS.ReadDir(name), "failed to list artifact contents of {}", Quote(name));
  std::vector<std::string> contracts;
  for (const std::string& file : files) {
    if (file.ends_with(kArtifactEnding)) {
      // Only the last ending is cut: "Token.0.8.19.json" gives "Token.0.8.19", from which
      // `ArtifactPath` makes the same file name again.
      contracts.push_back(file.substr(0, file.size() - kArtifactEnding.size()));
    }
  }
  return contracts;
}

}  // namespace cv::script
