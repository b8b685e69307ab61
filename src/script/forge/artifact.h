#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/json/value.h"
#include "codec/abi/abi.h"
#include "script/forge/storage_layout.h"

namespace cv::script {

inline constexpr FixedError ErrLinkingUnsupported{"cannot load bytecode with linking placeholders"};

/// The creation code or the runtime code of a contract.
struct Bytecode {
  std::string SourceMap;
  Bytes Object;
  json::Value LinkReferences;
  json::Value ImmutableReferences;

  /// Refuses code that still waits for the address of a library.
  Status UnmarshalJSON(const json::Value& value);
};

CV_RECORD(Bytecode, CV_CAMEL_FIELD(SourceMap), CV_CAMEL_FIELD(Object),
          CV_CAMEL_FIELD(LinkReferences), CV_CAMEL_FIELD(ImmutableReferences).OmitEmpty());

struct Compiler {
  std::string Version;
};

CV_RECORD(Compiler, CV_CAMEL_FIELD(Version));

struct CompilerSettings {
  json::Value Remappings;
  json::Value Optimizer;
  json::Value Metadata;
  std::map<std::string, std::string> CompilationTarget;  ///< From source path to contract name.
  std::string EVMVersion;
  json::Value Libraries;
};

CV_RECORD(CompilerSettings, CV_CAMEL_FIELD(Remappings), CV_CAMEL_FIELD(Optimizer),
          CV_CAMEL_FIELD(Metadata), CV_CAMEL_FIELD(CompilationTarget),
          CV_FIELD(EVMVersion, "evmVersion"), CV_CAMEL_FIELD(Libraries));

struct ContractSource {
  Hash Keccak256;
  std::vector<std::string> URLs;
  std::string License;
};

CV_RECORD(ContractSource, CV_CAMEL_FIELD(Keccak256), CV_FIELD(URLs, "urls"),
          CV_CAMEL_FIELD(License));

struct Metadata {
  script::Compiler Compiler;
  std::string Language;
  json::Value Output;
  CompilerSettings Settings;
  std::map<std::string, ContractSource> Sources;
  int64_t Version = 0;
};

CV_RECORD(Metadata, CV_CAMEL_FIELD(Compiler), CV_CAMEL_FIELD(Language), CV_CAMEL_FIELD(Output),
          CV_CAMEL_FIELD(Settings), CV_CAMEL_FIELD(Sources), CV_CAMEL_FIELD(Version));

/// What Forge knows of one compiled contract.
struct Artifact {
  abi::ABI ABI;
  json::Value RawABI;  ///< What `ABI` was read from, kept for writing back.
  script::StorageLayout StorageLayout;
  script::Bytecode DeployedBytecode;
  script::Bytecode Bytecode;
  script::Metadata Metadata;

  Status UnmarshalJSON(const json::Value& value);
};

CV_RECORD(Artifact, CV_FIELD(RawABI, "abi"), CV_CAMEL_FIELD(StorageLayout),
          CV_CAMEL_FIELD(DeployedBytecode), CV_CAMEL_FIELD(Bytecode), CV_CAMEL_FIELD(Metadata));

}  // namespace cv::script
