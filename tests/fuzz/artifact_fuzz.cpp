// The input is a Forge artifact, and then the build cache of its project.

#include "fuzz/support/round_trip.h"
#include "script/forge/artifact.h"
#include "script/srcmap/source_map_fs.h"
#include "support/temp_dir.h"

namespace cv::fuzz {
namespace {

constexpr std::string_view kArtifact = R"({
"abi":[{"type":"function","name":"f","inputs":[{"name":"a","type":"uint8[2]"}],"outputs":[]}],
"bytecode":{"object":"0x6000","sourceMap":"0:1:0","linkReferences":{}},
"deployedBytecode":{"object":"0x60015b7f00","sourceMap":"0:9:0:-:0;;12:3::i;::-1:o:1",
"immutableReferences":{"3":[{"start":1,"length":32}]}},
"storageLayout":{"storage":[{"astId":3,"contract":"A","label":"x","offset":0,"slot":"1","type":"t"}],
"types":{"t":{"encoding":"inplace","label":"uint256","numberOfBytes":"32","members":[]}}},
"metadata":{"compiler":{"version":"0.8.15+commit"},"language":"Solidity","output":{},"version":1,
"settings":{"compilationTarget":{"A.sol":"A"},"evmVersion":"cancun"},
"sources":{"A.sol":{"urls":["u"],"license":"MIT"}}}})";

constexpr std::string_view kBuildCache = R"({"paths":{"build_infos":"."},
"files":{"A.sol":{"artifacts":{"A":{"0.8.15":{"default":{"build_id":"build"}}}}}}})";

/// All of the project but its build cache.
struct Project : test::TempDir {
  Project() {
    Must(MakeDirectories(Name() / "cache"));
    Must(WriteFile(Name() / "A.sol", "contract A {\n  uint x;\n}\n"));
    Must(WriteFile(Name() / "build.json", R"({"source_id_to_path":{"0":"A.sol","1":"B.sol"}})"));
  }
};

void ReadSourceMap(const script::Artifact& artifact, std::string_view build_cache) {
  static const Project project;
  Must(WriteFile(project / "cache/solidity-files-cache.json", build_cache));

  const script::SourceMapFS maps = {script::StatDirFs(project.Name())};
  if (Result<script::SourceMap> map = maps.SourceMap(artifact, "A")) {
    for (size_t pc = 0; pc <= map->Instr().size(); ++pc) {
      (void)map->FormattedInfo(pc);
    }
  }
}

}  // namespace

const bool kTakesDocuments = true;

Start MakeStart() {
  return {.Seeds = {JoinHalves(kArtifact, kBuildCache)},
          .Words = {"__$", ";", ":", "2147483647", "-2147483648", "../", "\\ud800", "\\u0000"}};
}

void Run(std::string_view input) {
  const auto [text, build_cache] = Halves(input);
  if (const auto artifact = json::Unmarshal<script::Artifact>(std::string(text))) {
    ExpectJSONRoundTrip(*artifact);
    ReadSourceMap(*artifact, build_cache);
  }
}

}  // namespace cv::fuzz
