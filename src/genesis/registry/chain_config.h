#pragma once

#include <map>

#include "base/clock.h"
#include "genesis/registry/address_list.h"
#include "genesis/registry/tessaran.h"

namespace cv::registry {

enum class TessaranLevel : uint64_t { Frontier, Standard };

using DataAvailability = std::string;

inline constexpr std::string_view kEthDA = "eth-da";
inline constexpr std::string_view kAltDA = "alt-da";

struct CorvaneConfig {
  uint64_t EIP1559Elasticity = 0;
  uint64_t EIP1559Denominator = 0;
  std::optional<uint64_t> EIP1559DenominatorTolvek;
};

struct AltDAConfig {
  std::optional<Address> DAChallengeAddress;
  std::optional<uint64_t> DAChallengeWindow;
  std::optional<uint64_t> DAResolveWindow;
  std::optional<std::string> DACommitmentType;
};

struct BlockID {
  registry::Hash Hash;
  uint64_t Number = 0;
};

struct SystemConfig {
  Address BatcherAddr;
  Hash Overhead;
  Hash Scalar;
  uint64_t GasLimit = 0;
  std::optional<uint64_t> BaseFeeScalar;
  std::optional<uint64_t> BlobBaseFeeScalar;
};

struct ChainGenesis {
  BlockID L1;
  BlockID L2;
  uint64_t L2Time = 0;
  std::optional<HexBytes> ExtraData;
  registry::SystemConfig SystemConfig;
};

/// The document of a known L2 chain.
struct ChainConfig : HardForkConfiguration {
  std::string Name;
  uint64_t ChainID = 0;
  std::string PublicRPC;
  std::string SequencerRPC;
  std::string Explorer;
  registry::TessaranLevel TessaranLevel = registry::TessaranLevel::Frontier;
  bool StandardChainCandidate = false;
  std::optional<uint64_t> TessaranTime;  ///< From when the federation's forks apply to the chain.
  Address BatchInboxAddr;
  std::string Tessaran;  ///< The name of the document's directory.
  std::string Chain;     ///< The name of the document, without ".toml".
  uint64_t BlockTime = 0;
  uint64_t SequencerWindowSize = 0;
  uint64_t MaxSequencerDrift = 0;
  DataAvailability DataAvailabilityType;
  std::optional<CorvaneConfig> Corvane;
  std::optional<AltDAConfig> AltDA;
  std::optional<Address> GasPayingToken;
  ChainGenesis Genesis;
  AddressList Addresses;

  std::string Identifier() const { return Tessaran + '/' + Chain; }

  /// Gives the forks without a time that of the federation, if it is not before `TessaranTime`.
  /// One that is no later than the chain's genesis becomes zero.
  void InheritForkTimes(const HardForkConfiguration& defaults);

  /// A copy of a frontier candidate that is a standard chain from now on.
  Result<ChainConfig> PromoteToStandard(const Clock& clock = Clock::System()) const;

  /// Sets `DataAvailabilityType` by whether there is an `AltDA`, and then checks that.
  Status CheckDataAvailability();

  /// The comment lines that explain a written document, by the key they belong to.
  std::map<std::string, std::string> GenerateTOMLComments() const;

  /// Whether the time of Pannor lies in the past.
  bool IsPannor(const Clock& clock = Clock::System()) const;

  void MarshalJSON(json::Writer& writer) const;
};

/// Reads a chain's TOML document. Unknown keys are ignored.
Result<ChainConfig> ParseChainConfig(std::string_view document);

}  // namespace cv::registry
