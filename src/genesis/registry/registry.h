#pragma once

#include <functional>
#include <map>

#include "base/environment.h"
#include "genesis/registry/chain_config.h"
#include "genesis/registry/file_tree.h"

/// The catalogue of known federations and their L2 chains.
namespace cv::registry {

/// Shows the user a line.
using Notify = std::function<void(std::string_view line)>;

struct Registry {
  std::map<std::string, Tessaran, std::less<>> Tessarans;  ///< By directory name.
  std::map<uint64_t, ChainConfig> CVChains;                ///< By chain id.

  /// Reads "configs/<federation>/tessaran.toml" and the chain documents beside it. `notify` hears
  /// of each L1 endpoint that a variable replaces.
  static Result<Registry> Load(const FileTree& tree, const Environment& environment,
                               const Notify& notify);

  // Parts of a chain's record; null for an unknown chain.
  const AddressList* Addresses(uint64_t chain_id) const;
  const SystemConfig* GenesisSystemConfigs(uint64_t chain_id) const;

  /// Enters each chain's name under its id in decimal.
  void AddNetworkNames(std::map<std::string, std::string>& names) const;
};

/// The documents that are built into the program.
const FileTree& BuiltinTree();

/// Their registry. The first call loads it, prints its notices on standard output and adds its
/// chains to `chain::NetworkNames()`, so `main` makes that call. Malformed documents are a defect
/// of the build, and end the process.
const Registry& Builtin();

}  // namespace cv::registry
