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

CV_RECORD(Bytecode, CV_FIELD(SourceMap, "sourceMap"), CV_FIELD(Object, "object"),
          CV_FIELD(LinkReferences, "linkReferences"),
          CV_FIELD(ImmutableReferences, "immutableReferences").OmitEmpty());

struct Compiler {
  std::string Version;
};

CV_RECORD(Compiler, CV_FIELD(Version, "version"));

struct CompilerSettings {
  json::Value Remappings;
  json::Value Optimizer;
  json::Value Metadata;
  std::map<std::string, std::string> CompilationTarget;  ///< From source path to contract name.
  std::string EVMVersion;
  json::Value Libraries;
};

CV_RECORD(CompilerSettings, CV_FIELD(Remappings, "remappings"), CV_FIELD(Optimizer, "optimizer"),
          CV_FIELD(Metadata, "metadata"), CV_FIELD(CompilationTarget, "compilationTarget"),
          CV_FIELD(EVMVersion, "evmVersion"), CV_FIELD(Libraries, "libraries"));

struct ContractSource {
  Hash Keccak256;
  std::vector<std::string> URLs;
  std::string License;
};

CV_RECORD(ContractSource, CV_FIELD(Keccak256, "keccak256"), CV_FIELD(URLs, "urls"),
          CV_FIELD(License, "license"));

struct Metadata {
  script::Compiler Compiler;
  std::string Language;
  json::Value Output;
  CompilerSettings Settings;
  std::map<std::string, ContractSource> Sources;
  int64_t Version = 0;
};

CV_RECORD(Metadata, CV_FIELD(Compiler, "compiler"), CV_FIELD(Language, "language"),
          CV_FIELD(Output, "output"), CV_FIELD(Settings, "settings"), CV_FIELD(Sources, "sources"),
          CV_FIELD(Version, "version"));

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

CV_RECORD(Artifact, CV_FIELD(RawABI, "abi"), CV_FIELD(StorageLayout, "storageLayout"),
          CV_FIELD(DeployedBytecode, "deployedBytecode"), CV_FIELD(Bytecode, "bytecode"),
          CV_FIELD(Metadata, "metadata"));

}  // namespace cv::script
