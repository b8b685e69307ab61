#include "genesis/registry/registry.h"

#include "base/toml/toml.h"

namespace cv::registry {
namespace {

constexpr std::string_view kRoot = "configs";
constexpr std::string_view kFederationFile = "tessaran.toml";
constexpr std::string_view kExtension = ".toml";

/// A variable that replaces the L1 endpoint of a federation.
struct RPCOverride {
  std::string_view Federation;
  std::string_view Network;
  const char* Variable;
};

constexpr RPCOverride kRPCOverrides[] = {
    {"mainnet", "mainnet", "CIRCLE_CI_MAINNET_RPC"},
    {"sepolia", "sepolia", "CIRCLE_CI_SEPOLIA_RPC"},
    {"sepolia-dev-0", "sepolia", "CIRCLE_CI_SEPOLIA_RPC"},
};

void OverrideRPC(Tessaran& federation, const Environment& environment, const Notify& notify) {
  const auto* row = std::ranges::find(kRPCOverrides, federation.Tessaran, &RPCOverride::Federation);
  if (row == std::end(kRPCOverrides) || !environment("CODEGEN").value_or("").empty()) {
    return;
  }

  if (std::string url = environment(row->Variable).value_or(""); !url.empty()) {
    notify(fmt::format("Using env var for {} rpc", row->Network));
    federation.Config.L1.PublicRPC = std::move(url);
  }
}

Result<TessaranConfig> ParseTessaranConfig(std::string_view text) {
  const json::Value document = CV_TRY(toml::Parse(text));
  auto config = CV_TRY(json::Decode<TessaranConfig>(document, {.TOMLKeys = true}));
  CV_TRY(json::DecodeInto(document, config.ForkDefaults, {.TOMLKeys = true}));
  return config;
}

bool IsChainDocument(std::string_view name) {
  return name.ends_with(kExtension) && name != kFederationFile && name != "semver.toml";
}

Result<ChainConfig> LoadChain(const FileTree& tree, const Tessaran& federation,
                              std::string_view file) {
  const std::string path = fmt::format("{}/{}", federation.Tessaran, file);
  const std::string_view text = CV_TRY(tree.ReadFile(fmt::format("{}/{}", kRoot, path)),
                                       "failed to read tessaran config {}", path);

  ChainConfig chain = CV_TRY(ParseChainConfig(text), "failed to decode chain config {}", path);
  if (chain.TessaranLevel > TessaranLevel::Standard) {
    return Errorf("invalid or unspecified tessaran level {}",
                  static_cast<uint64_t>(chain.TessaranLevel));
  }

  chain.Tessaran = federation.Tessaran;
  chain.Chain = file.substr(0, file.size() - kExtension.size());
  chain.InheritForkTimes(federation.Config.ForkDefaults);
  return chain;
}

Status AddChain(Registry& registry, const ChainConfig& chain) {
  const auto [entry, added] = registry.CVChains.emplace(chain.ChainID, chain);
  if (!added) {
    const ChainConfig& other = entry->second;
    return Errorf(
        "found chain config {} in tessaran target {} with chain ID {} conflicts with chain {} in "
        "tessaran {} and chain ID {}",
        Quote(chain.Name), Quote(chain.Tessaran), chain.ChainID, Quote(other.Name),
        Quote(other.Tessaran), other.ChainID);
  }
  return {};
}

/// Reads a federation's directory, and adds its chains to `registry`.
Result<Tessaran> LoadFederation(const FileTree& tree, std::string_view name, Registry& registry) {
  const std::string directory = fmt::format("{}/{}", kRoot, name);
  const std::string_view text =
      CV_TRY(tree.ReadFile(fmt::format("{}/{}", directory, kFederationFile)),
             "failed to read tessaran config");

  Tessaran federation{.Tessaran = std::string(name)};
  federation.Config = CV_TRY(ParseTessaranConfig(text), "failed to decode tessaran config");

  const FileTree::Entries entries = CV_TRY(tree.ReadDir(directory), "failed to read tessaran dir");
  for (const auto& [file, kind] : entries) {
    if (kind == FileTree::Kind::kFile && IsChainDocument(file)) {
      const ChainConfig chain = CV_TRY(LoadChain(tree, federation, file));
      CV_TRY(AddChain(registry, chain));
      federation.ChainIDs.push_back(chain.ChainID);
    }
  }
  return federation;
}

}  // namespace

Result<Registry> Registry::Load(const FileTree& tree, const Environment& environment,
                                const Notify& notify) {
  Registry registry;
  const FileTree::Entries entries = CV_TRY(tree.ReadDir(kRoot), "failed to read tessaran dir");
  for (const auto& [name, kind] : entries) {
    if (kind == FileTree::Kind::kDirectory) {
      Tessaran federation = CV_TRY(LoadFederation(tree, name, registry));
      OverrideRPC(federation, environment, notify);
      registry.Tessarans.emplace(name, std::move(federation));
    }
  }
  return registry;
}

const AddressList* Registry::Addresses(uint64_t chain_id) const {
  const auto chain = CVChains.find(chain_id);
  return chain == CVChains.end() ? nullptr : &chain->second.Addresses;
}

const SystemConfig* Registry::GenesisSystemConfigs(uint64_t chain_id) const {
  const auto chain = CVChains.find(chain_id);
  return chain == CVChains.end() ? nullptr : &chain->second.Genesis.SystemConfig;
}

void Registry::AddNetworkNames(std::map<std::string, std::string>& names) const {
  for (const auto& [id, chain] : CVChains) {
    names[std::to_string(id)] = chain.Name;
  }
}

}  // namespace cv::registry
