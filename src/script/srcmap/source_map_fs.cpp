/*
 * Finds the source map of a contract in a Forge project by following its files from one to the
 * next. The artifact's metadata gives the source path and compiler version, the build cache turns
 * these into a build id, and that build's file gives the path of each source id.
 * `SourceMap::Parse` then joins those paths with the deployed code. Both JSON files are read anew
 * on each call.
 */
#include "script/srcmap/source_map_fs.h"

#include <ranges>

#include "base/json/decode.h"
#include "script/forge/artifact.h"

namespace cv::script {
namespace {

constexpr std::string_view kBuildCachePath = "cache/solidity-files-cache.json";

/// Newer releases of Forge list a compiler version's builds by profile.
constexpr std::string_view kDefaultProfile = "default";

// A build id that can be read from more than one layout of the cache.
struct BuildEntry {
  std::string BuildID;

  Status UnmarshalJSON(const json::Value& value) {
    std::optional<json::Value> entry = value.Find(kDefaultProfile);
    // With no default profile, an object that has no "build_id" of its own is taken as a list of
    // profiles, and its first member is used. So {"default":{"build_id":"x"}},
    // {"ci":{"build_id":"x"}} and {"build_id":"x"} each give x.
    if (!entry && value.Size() > 0 && value.IsObject() && !value.Find("build_id")) {
      entry = (*value.Members()).Value;
    }
    return json::DecodeInto(entry.value_or(value)["build_id"], BuildID);
  }
};

using BuildsByVersion = std::map<std::string, BuildEntry>;

// Builds are reached in two steps: by contract name, then by compiler version.
struct CachedFile {
  std::map<std::string, BuildsByVersion> Artifacts;  ///< By contract name.
};
CV_RECORD(CachedFile, CV_CAMEL_FIELD(Artifacts));

struct CachePaths {
  std::string BuildInfos;
};
CV_RECORD(CachePaths, CV_FIELD(BuildInfos, "build_infos"));

struct ForgeBuildCache {
  CachePaths Paths;
  std::map<std::string, CachedFile> Files;
};
CV_RECORD(ForgeBuildCache, CV_CAMEL_FIELD(Paths), CV_CAMEL_FIELD(Files));

struct ForgeBuild {
  SourcePaths SourceIDToPath;
};
CV_RECORD(ForgeBuild, CV_FIELD(SourceIDToPath, "source_id_to_path"));

// `kind` names the document in the errors, which tell a file that cannot be read from one that
// cannot be decoded.
template <class T>
Result<T> ReadDocument(const StatDirFs& project, std::string_view path, std::string_view kind) {
  std::string text = CV_TRY(project.Read(path), "failed to open {}", kind);
  return CV_TRY(json::Unmarshal<T>(std::move(text)), "failed to read {}", kind);
}

Result<BuildEntry> ChooseBuild(const BuildsByVersion& builds, const std::string& version) {
  // A given version must match a key exactly. There is no fallback, even if just one build is
  // known.
  if (!version.empty()) {
    const auto build = builds.find(version);
    if (build == builds.end()) {
      return Errorf("no known build for compiler version: {}", Quote(version));
    }
    return build->second;
  }

  if (builds.empty()) {
    return Errorf("no known build, unspecified compiler version");
  }
  // Choosing among several builds could pair the code with another build's source ids, so the
  // error lists the versions instead.
  if (builds.size() > 1) {
    return Errorf("no compiler version specified, and more than one option: {}",
                  fmt::to_string(fmt::join(std::views::keys(builds), ", ")));
  }
  return builds.begin()->second;
}

}  // namespace

Result<SourceMap> SourceMapFS::SourceMap(const Artifact& artifact,
                                         const std::string& contract) const {
  const auto& targets = artifact.Metadata.Settings.CompilationTarget;
  // The rows map a source path to a contract name, so the search goes by value and the key is the
  // result.
  const auto target = std::ranges::find(targets, contract, [](auto& row) { return row.second; });
  if (target == targets.end()) {
    return Errorf("no known source path for contract {} in artifact", contract);
  }

  const std::string& path = target->first;
  // The lookup uses the part before the plus: "1.2.3+abc" becomes "1.2.3". An empty version leaves
  // the choice to `ChooseBuild`.
  const std::string version(Split(artifact.Metadata.Compiler.Version, "+").front());
  SourcePaths paths = CV_TRY(ReadSourceIDs(path, contract, version),
                             "failed to read source IDs of {}", Quote(path));

  // The source map belongs to the runtime code, so it must be paired with this bytecode and not
  // with the creation code.
  const Bytecode& code = artifact.DeployedBytecode;
  return SourceMap::Parse(FS, std::move(paths), code.Object, code.SourceMap);
}

Result<SourcePaths> SourceMapFS::ReadSourceIDs(const std::string& path, const std::string& contract,
                                               const std::string& compiler_version) const {
  const auto cache = CV_TRY(ReadDocument<ForgeBuildCache>(FS, kBuildCachePath, "build cache"));
  // The path must be spelled as in the cache, since it is compared as text.
  const auto file = cache.Files.find(path);
  if (file == cache.Files.end()) {
    return Errorf("no known builds for path {}", Quote(path));
  }
  const auto builds = file->second.Artifacts.find(contract);
  if (builds == file->second.Artifacts.end()) {
    return Errorf("contract not found in artifact: {}", Quote(contract));
  }

  const std::string id = CV_TRY(ChooseBuild(builds->second, compiler_version)).BuildID;
  // The cache itself says which directory holds the build files.
  const std::string build_path = JoinPath(cache.Paths.BuildInfos, id + ".json");
  ForgeBuild build = CV_TRY(ReadDocument<ForgeBuild>(FS, build_path, "build"),
                            "failed to read build {} of contract {}", Quote(id), Quote(contract));
  // A member of a local is not moved by a plain return, so without the move the whole map would be
  // copied.
  return std::move(build.SourceIDToPath);
}

}  // namespace cv::script
