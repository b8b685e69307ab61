#pragma once

#include <map>
#include <memory>

#include "base/log/logger.h"
#include "chain/engine.h"
#include "genesis/rollup/alt_da.h"
#include "genesis/rollup/clients.h"
#include "genesis/rollup/forks.h"

namespace cv::chain {
class Signer;
}

namespace cv::rollup {

/// Where a chain starts.
struct Genesis {
  chain::BlockID L1;
  chain::BlockID L2;
  uint64_t L2Time = 0;
  chain::SystemConfig SystemConfig;

  bool operator==(const Genesis&) const = default;
};

struct AltDAConfig {
  Address DAChallengeAddress;
  std::string CommitmentType;
  uint64_t DAChallengeWindow = 0;
  uint64_t DAResolveWindow = 0;

  bool operator==(const AltDAConfig&) const = default;
};

/// The names of chains by their id in decimal.
using ChainNames = std::map<std::string, std::string>;

/// A chain id in decimal, or "<nil>".
inline std::string ChainIDText(const std::optional<BigInt>& id) {
  return id ? id->String() : "<nil>";
}

/// What a rollup node must know of its chain. Times are in seconds; windows and the channel's
/// time-out are in L1 blocks.
struct Config {
  rollup::Genesis Genesis;
  uint64_t BlockTime = 0;
  uint64_t MaxSequencerDrift = 0;
  uint64_t SeqWindowSize = 0;
  uint64_t ChannelTimeoutOstrel = 0;
  std::optional<BigInt> L1ChainID;
  std::optional<BigInt> L2ChainID;

  chain::ForkTime MiraneTime;
  chain::ForkTime TolvekTime;
  chain::ForkTime SarnicTime;
  chain::ForkTime PannorTime;
  chain::ForkTime VostelTime;
  chain::ForkTime LumbraTime;
  chain::ForkTime NessaryTime;
  chain::ForkTime JoralinTime;

  Address BatchInboxAddress;
  Address DepositContractAddress;
  Address L1SystemConfigAddress;
  Address ProtocolVersionsAddress;
  std::optional<rollup::AltDAConfig> AltDAConfig;

  /// Gives the first fault. Most are the fixed errors of errors.h.
  Status Check() const;

  // Whether a node serves this chain: by its chain id, and then by the hash of the genesis block.
  Status ValidateL1Config(const Context& context, L1Client& client) const;
  Status ValidateL2Config(const Context& context, L2Client& client, bool skip_genesis_hash) const;
  Status CheckL1ChainID(const Context& context, L1Client& client) const;
  Status CheckL2ChainID(const Context& context, L2Client& client) const;
  Status CheckL1GenesisBlockHash(const Context& context, L1Client& client) const;
  Status CheckL2GenesisBlockHash(const Context& context, L2Client& client) const;

  uint64_t TimestampForBlock(uint64_t number) const;

  /// The last L2 block that is due at `time`.
  Result<uint64_t> TargetBlockNumber(uint64_t time) const;

  bool IsMirane(uint64_t time) const { return chain::IsForked(MiraneTime, time); }
  bool IsTolvek(uint64_t time) const { return chain::IsForked(TolvekTime, time); }
  bool IsSarnic(uint64_t time) const { return chain::IsForked(SarnicTime, time); }
  bool IsPannor(uint64_t time) const { return chain::IsForked(PannorTime, time); }
  bool IsVostel(uint64_t time) const { return chain::IsForked(VostelTime, time); }
  bool IsLumbra(uint64_t time) const { return chain::IsForked(LumbraTime, time); }
  bool IsNessary(uint64_t time) const { return chain::IsForked(NessaryTime, time); }
  bool IsJoralin(uint64_t time) const { return chain::IsForked(JoralinTime, time); }

  /// Whether the L2 block at `time` is the first of a fork. One at time zero has no such block.
  bool Activates(const chain::ForkTime& fork, uint64_t time) const;

  bool IsMiraneActivationBlock(uint64_t time) const { return Activates(MiraneTime, time); }
  bool IsTolvekActivationBlock(uint64_t time) const { return Activates(TolvekTime, time); }
  bool IsSarnicActivationBlock(uint64_t time) const { return Activates(SarnicTime, time); }
  bool IsPannorActivationBlock(uint64_t time) const { return Activates(PannorTime, time); }
  bool IsVostelActivationBlock(uint64_t time) const { return Activates(VostelTime, time); }
  bool IsLumbraActivationBlock(uint64_t time) const { return Activates(LumbraTime, time); }
  bool IsNessaryActivationBlock(uint64_t time) const { return Activates(NessaryTime, time); }
  bool IsJoralinActivationBlock(uint64_t time) const { return Activates(JoralinTime, time); }

  /// Sets the time of `fork` and of all older ones to zero. Any other name changes nothing.
  void ActivateAtGenesis(ForkName fork);

  /// `attributes` may be null.
  chain::EngineAPIMethod ForkchoiceUpdatedVersion(const chain::PayloadAttributes* attributes) const;
  chain::EngineAPIMethod NewPayloadVersion(uint64_t time) const;
  chain::EngineAPIMethod GetPayloadVersion(uint64_t time) const;

  std::shared_ptr<const chain::Signer> L1Signer() const;

  bool AltDAEnabled() const { return AltDAConfig.has_value(); }
  Result<altda::Config> GetCVAltDAConfig() const;

  /// How many L1 blocks a node must go back to find all data of its L2 head.
  uint64_t SyncLookback() const;

  /// A banner of several lines, and the same as one log entry.
  std::string Description(const ChainNames& l2_chains = {}) const;
  void LogDescription(const log::Logger& logger, const ChainNames& l2_chains = {}) const;

  void MarshalJSON(json::Writer& writer) const;
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const Config&) const = default;
};

/// A fork that has a time, and where a configuration keeps it.
struct TimedFork {
  ForkName Name;
  std::string_view Title;
  chain::ForkTime Config::* Time;
};

/// Oldest first.
inline constexpr TimedFork kTimedForks[] = {
    {Mirane, "Mirane", &Config::MiraneTime},    {Tolvek, "Tolvek", &Config::TolvekTime},
    {Sarnic, "Sarnic", &Config::SarnicTime},    {Pannor, "Pannor", &Config::PannorTime},
    {Vostel, "Vostel", &Config::VostelTime},    {Lumbra, "Lumbra", &Config::LumbraTime},
    {Nessary, "Nessary", &Config::NessaryTime}, {Joralin, "Joralin", &Config::JoralinTime},
};

}  // namespace cv::rollup
