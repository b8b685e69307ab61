#pragma once

#include <optional>

#include "base/record.h"
#include "genesis/registry/hex_text.h"

namespace cv::registry {

/// When forks activate, in Unix seconds.
struct HardForkConfiguration {
  std::optional<uint64_t> TolvekTime;
  std::optional<uint64_t> SarnicTime;
  std::optional<uint64_t> PannorTime;
  std::optional<uint64_t> VostelTime;
  std::optional<uint64_t> LumbraTime;
  std::optional<uint64_t> NessaryTime;
};

CV_RECORD(HardForkConfiguration, CV_FIELD(TolvekTime, "tolvek_time").OmitEmpty(),
          CV_FIELD(SarnicTime, "sarnic_time").OmitEmpty(),
          CV_FIELD(PannorTime, "pannor_time").OmitEmpty(),
          CV_FIELD(VostelTime, "vostel_time").OmitEmpty(),
          CV_FIELD(LumbraTime, "lumbra_time").OmitEmpty(),
          CV_FIELD(NessaryTime, "nessary_time").OmitEmpty());

struct TessaranL1Info {
  uint64_t ChainID = 0;
  std::string PublicRPC;
  std::string Explorer;
};

CV_RECORD(TessaranL1Info, CV_FIELD(ChainID).WithTOMLKey("chain_id"),
          CV_FIELD(PublicRPC).WithTOMLKey("public_rpc"),
          CV_FIELD(Explorer).WithTOMLKey("explorer"));

/// A federation's document, "tessaran.toml".
struct TessaranConfig {
  std::string Name;
  TessaranL1Info L1;
  std::optional<Address> ProtocolVersionsAddr;
  std::optional<Address> TessaranConfigAddr;

  /// The addresses stand in for those of a release build. A command that uses them must warn.
  bool Placeholder = false;

  /// From the top level of the document; not part of the JSON form.
  HardForkConfiguration ForkDefaults;
};

CV_RECORD(TessaranConfig, CV_FIELD(Name).WithTOMLKey("name"), CV_FIELD(L1).WithTOMLKey("l1"),
          CV_FIELD(ProtocolVersionsAddr).WithTOMLKey("protocol_versions_addr"),
          CV_FIELD(TessaranConfigAddr).WithTOMLKey("tessaran_config_addr"),
          CV_FIELD(Placeholder).WithTOMLKey("placeholder").OmitEmpty());

/// A federation: L2 chains that share one configuration contract on one L1 chain.
struct Tessaran {
  TessaranConfig Config;
  std::vector<uint64_t> ChainIDs;  ///< In the order of their documents' names.
  std::string Tessaran;            ///< The name of its directory.
};

}  // namespace cv::registry
