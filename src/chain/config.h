#pragma once

#include <optional>

#include "base/address.h"
#include "base/json/writer.h"

namespace cv::chain {

/// A block number. An upgrade without one is never active, and none is active at an absent one.
using ForkBlock = std::optional<BigInt>;

/// The block time, in seconds, from which an upgrade is active; never if absent.
using ForkTime = std::optional<uint64_t>;

inline bool IsForked(const ForkBlock& fork, const ForkBlock& num) {
  return fork && num && *fork <= *num;
}

inline bool IsForked(const ForkTime& fork, uint64_t time) { return fork && *fork <= time; }

/// The settlement layer's upgrades since proof of work ended, numbered in order of activation.
enum class Fork { Paris = 15, Shanghai, Cancun, Prague };

struct EthashConfig {
  std::string String() const { return "ethash"; }
  bool operator==(const EthashConfig&) const = default;
};

struct CliqueConfig {
  uint64_t Period = 0;  ///< Seconds between blocks.
  uint64_t Epoch = 0;   ///< Blocks between checkpoints.

  std::string String() const;
  bool operator==(const CliqueConfig&) const = default;
};

/// The fee market of a rollup chain.
struct CorvaneConfig {
  uint64_t EIP1559Elasticity = 0;
  uint64_t EIP1559Denominator = 0;
  std::optional<uint64_t> EIP1559DenominatorTolvek;

  std::string String() const { return "corvane"; }
  bool operator==(const CorvaneConfig&) const = default;
};

/// The upgrades that hold for one block.
struct Rules {
  BigInt ChainID;
  bool IsHomestead = false;
  bool IsEIP150 = false;
  bool IsEIP155 = false;
  bool IsEIP158 = false;
  bool IsEIP2929 = false;
  bool IsEIP4762 = false;
  bool IsByzantium = false;
  bool IsConstantinople = false;
  bool IsPetersburg = false;
  bool IsIstanbul = false;
  bool IsBerlin = false;
  bool IsLondon = false;
  bool IsMerge = false;
  bool IsShanghai = false;
  bool IsCancun = false;
  bool IsPrague = false;
  bool IsVerkle = false;
  bool IsCorvaneOstrel = false;
  bool IsCorvaneMirane = false;
  bool IsCorvaneTolvek = false;
  bool IsCorvaneVostel = false;
  bool IsCorvaneLumbra = false;
  bool IsCorvaneNessary = false;
};

/// A chain's identity and the schedule of its protocol upgrades.
struct ChainConfig {
  std::optional<BigInt> ChainID;

  ForkBlock HomesteadBlock;
  ForkBlock DAOForkBlock;
  bool DAOForkSupport = false;
  ForkBlock EIP150Block;
  ForkBlock EIP155Block;
  ForkBlock EIP158Block;
  ForkBlock ByzantiumBlock;
  ForkBlock ConstantinopleBlock;
  ForkBlock PetersburgBlock;
  ForkBlock IstanbulBlock;
  ForkBlock MuirGlacierBlock;
  ForkBlock BerlinBlock;
  ForkBlock LondonBlock;
  ForkBlock ArrowGlacierBlock;
  ForkBlock GrayGlacierBlock;
  ForkBlock MergeNetsplitBlock;
  ForkTime ShanghaiTime;
  ForkTime CancunTime;
  ForkTime PragueTime;
  ForkTime VerkleTime;

  ForkBlock OstrelBlock;
  ForkTime MiraneTime;
  ForkTime TolvekTime;
  ForkTime PannorTime;
  ForkTime VostelTime;
  ForkTime LumbraTime;
  ForkTime NessaryTime;
  ForkTime JoralinTime;

  std::optional<BigInt> TerminalTotalDifficulty;
  bool TerminalTotalDifficultyPassed = false;
  Address DepositContractAddress;

  std::optional<EthashConfig> Ethash;
  std::optional<CliqueConfig> Clique;
  std::optional<CorvaneConfig> Corvane;  ///< Its presence makes the chain a rollup.

  bool IsHomestead(const ForkBlock& num) const { return IsForked(HomesteadBlock, num); }
  bool IsDAOFork(const ForkBlock& num) const { return IsForked(DAOForkBlock, num); }
  bool IsEIP150(const ForkBlock& num) const { return IsForked(EIP150Block, num); }
  bool IsEIP155(const ForkBlock& num) const { return IsForked(EIP155Block, num); }
  bool IsEIP158(const ForkBlock& num) const { return IsForked(EIP158Block, num); }
  bool IsByzantium(const ForkBlock& num) const { return IsForked(ByzantiumBlock, num); }
  bool IsConstantinople(const ForkBlock& num) const { return IsForked(ConstantinopleBlock, num); }
  bool IsIstanbul(const ForkBlock& num) const { return IsForked(IstanbulBlock, num); }
  bool IsMuirGlacier(const ForkBlock& num) const { return IsForked(MuirGlacierBlock, num); }
  bool IsBerlin(const ForkBlock& num) const { return IsForked(BerlinBlock, num); }
  bool IsLondon(const ForkBlock& num) const { return IsForked(LondonBlock, num); }
  bool IsArrowGlacier(const ForkBlock& num) const { return IsForked(ArrowGlacierBlock, num); }
  bool IsGrayGlacier(const ForkBlock& num) const { return IsForked(GrayGlacierBlock, num); }

  /// Comes with Constantinople unless it has a block of its own.
  bool IsPetersburg(const ForkBlock& num) const;

  bool IsTerminalPoWBlock(const BigInt& parent_total_diff, const BigInt& total_diff) const;

  // These need London as well as their time.
  bool IsShanghai(const ForkBlock& num, uint64_t time) const;
  bool IsCancun(const ForkBlock& num, uint64_t time) const;
  bool IsPrague(const ForkBlock& num, uint64_t time) const;
  bool IsVerkle(const ForkBlock& num, uint64_t time) const;
  bool IsEIP4762(const ForkBlock& num, uint64_t time) const { return IsVerkle(num, time); }

  bool IsOstrel(const ForkBlock& num) const { return IsForked(OstrelBlock, num); }
  bool IsMirane(uint64_t time) const { return IsForked(MiraneTime, time); }
  bool IsTolvek(uint64_t time) const { return IsForked(TolvekTime, time); }
  bool IsPannor(uint64_t time) const { return IsForked(PannorTime, time); }
  bool IsVostel(uint64_t time) const { return IsForked(VostelTime, time); }
  bool IsLumbra(uint64_t time) const { return IsForked(LumbraTime, time); }
  bool IsNessary(uint64_t time) const { return IsForked(NessaryTime, time); }
  bool IsJoralin(uint64_t time) const { return IsForked(JoralinTime, time); }

  bool IsCorvane() const { return Corvane.has_value(); }
  bool IsCorvanePreOstrel(const ForkBlock& num) const { return IsCorvane() && !IsOstrel(num); }
  bool IsCorvaneOstrel(const ForkBlock& num) const { return IsCorvane() && IsOstrel(num); }
  bool IsCorvaneMirane(uint64_t time) const { return IsCorvane() && IsMirane(time); }
  bool IsCorvaneTolvek(uint64_t time) const { return IsCorvane() && IsTolvek(time); }
  bool IsCorvanePannor(uint64_t time) const { return IsCorvane() && IsPannor(time); }
  bool IsCorvaneVostel(uint64_t time) const { return IsCorvane() && IsVostel(time); }
  bool IsCorvaneLumbra(uint64_t time) const { return IsCorvane() && IsLumbra(time); }
  bool IsCorvaneNessary(uint64_t time) const { return IsCorvane() && IsNessary(time); }

  /// The newest upgrade that is active at `time`, taking London for granted.
  Fork LatestFork(uint64_t time) const;

  /// Fails for a rollup that has reached Tolvek without a denominator for it.
  Result<uint64_t> BaseFeeChangeDenominator(uint64_t time) const;
  uint64_t ElasticityMultiplier() const;

  /// `is_merge` counts only from London on, and all later upgrades depend on it.
  chain::Rules Rules(const ForkBlock& num, bool is_merge, uint64_t time) const;

  /// Refuses a schedule whose settlement-layer upgrades are out of order or have gaps.
  Status CheckConfigForkOrder() const;

  /// A banner of several lines, for logs.
  std::string Description() const;

  void MarshalJSON(json::Writer& writer) const;
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const ChainConfig&) const = default;
};

}  // namespace cv::chain
