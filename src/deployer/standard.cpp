/*
 * Answers what is published for a given L1 chain id, from a table compiled into this code. Each
 * look-up goes through FindChain, so an id outside the table fails with the same message
 * everywhere. The releases are then decoded from the row's embedded TOML, while the proxies come
 * from the built-in registry, which is searched by the row's name. No result is cached here: each
 * call for the releases decodes the document anew.
 */
#include "deployer/standard.h"

#include "base/toml/toml.h"
#include "generated/StandardVersionsMainnetData.h"
#include "generated/StandardVersionsSepoliaData.h"
#include "genesis/registry/registry.h"

namespace cv::deployer {
namespace {

struct KnownChain {
  uint64_t ID = 0;
  std::string_view Tessaran;
  std::string_view (*VersionsData)() = nullptr;
  Address Manager;
  Address ManagerOwner;
};

// A new chain needs a row here and, under the same name, an entry in the registry, without which
// TessaranFor fails.
constexpr KnownChain kKnownChains[] = {
    {
        .ID = 1,
        .Tessaran = "mainnet",
        .VersionsData = embedded::StandardVersionsMainnetData,
        .Manager = HexToAddress("0x18cec91779995ad14c880e4095456b9147160790"),
        .ManagerOwner = HexToAddress("0x543bA4AADBAb8f9025686Bd03993043599c6fB04"),
    },
    {
        .ID = 11155111,
        .Tessaran = "sepolia",
        .VersionsData = embedded::StandardVersionsSepoliaData,
        .Manager = HexToAddress("0xf564eea7960ea244bfebcbbb17858748606147bf"),
        .ManagerOwner = HexToAddress("0xDEe57160aAfCF04c34C887B5962D0a69676d3C8B"),
    },
};

// The document keeps its releases under one top-level key, so this wrapper is decoded and just its
// map is handed on.
struct StandardL1Versions {
  ReleasesByTag Releases;
};

CV_RECORD(StandardL1Versions, CV_CAMEL_FIELD(Releases));

Result<KnownChain> FindChain(uint64_t chain_id) {
  const auto* chain = std::ranges::find(kKnownChains, chain_id, &KnownChain::ID);
  if (chain == std::end(kKnownChains)) {
    // With the two rows above, the message ends in "for chains 1 and 11155111 only".
    std::vector<uint64_t> known;
    known.reserve(std::size(kKnownChains));
    for (const KnownChain& chain : kKnownChains) {
      known.push_back(chain.ID);
    }
    return Errorf("unsupported chain ID: {}: published releases are for chains {} only", chain_id,
                  fmt::format("{}", fmt::join(known, " and ")));
  }
  return *chain;
}

}  // namespace

Result<std::string_view> StandardL1VersionsDataFor(uint64_t chain_id) {
  return CV_TRY(FindChain(chain_id)).VersionsData();
}

Result<ReleasesByTag> StandardL1VersionsFor(uint64_t chain_id) {
  const std::string_view document = CV_TRY(StandardL1VersionsDataFor(chain_id));
  return CV_TRY(toml::Unmarshal<StandardL1Versions>(document)).Releases;
}

Result<const registry::Tessaran*> TessaranFor(uint64_t chain_id) {
  const std::string_view name = CV_TRY(FindChain(chain_id)).Tessaran;
  const auto& tessarans = registry::Builtin().Tessarans;
  const auto entry = tessarans.find(name);
  if (entry == tessarans.end()) {
    return Errorf("the registry has no entry for {}", name);
  }
  // Points into the registry's map, so the caller doesn't own it.
  return &entry->second;
}

Result<TessaranProxies> TessaranProxiesFor(uint64_t chain_id, const log::Logger& logger) {
  const registry::TessaranConfig& config = CV_TRY(TessaranFor(chain_id))->Config;
  // Both addresses are optional and are dereferenced below, so an entry that lacks either one must
  // stop here.
  if (!config.TessaranConfigAddr || !config.ProtocolVersionsAddr) {
    return Errorf("the registry's entry for {} lacks an address", config.Name);
  }
  // Placeholders bring a warning alone; the addresses are still returned.
  if (config.Placeholder) {
    logger.Warn("this build's registry holds placeholder addresses", "tessaran", config.Name);
  }
  return TessaranProxies{config.TessaranConfigAddr->Value, config.ProtocolVersionsAddr->Value};
}

Result<Address> ManagerImplementationAddrFor(uint64_t chain_id) {
  return CV_TRY(FindChain(chain_id)).Manager;
}

Result<Address> ManagerOwnerAddrFor(uint64_t chain_id) {
  return CV_TRY(FindChain(chain_id)).ManagerOwner;
}

}  // namespace cv::deployer
