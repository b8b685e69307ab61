/*
 * Maps chain configurations to and from JSON and answers which protocol rules apply at a block
 * number and time. Forks activate by number or by time, and those from Shanghai to Verkle need
 * London as well. Rules gathers the answers for one block into a single value. The fee parameters
 * come from the Corvane section if there is one and from the defaults otherwise.
 */
#include "chain/config.h"

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "chain/params.h"

namespace cv::chain {

CV_RECORD(EthashConfig);

CV_RECORD(CliqueConfig, CV_CAMEL_FIELD(Period), CV_CAMEL_FIELD(Epoch));

CV_RECORD(CorvaneConfig, CV_FIELD(EIP1559Elasticity, "eip1559Elasticity"),
          CV_FIELD(EIP1559Denominator, "eip1559Denominator"),
          CV_FIELD(EIP1559DenominatorTolvek, "eip1559DenominatorTolvek").OmitEmpty());

// Fields with an acronym in the name give their key in full, such as chainId.
CV_RECORD(ChainConfig, CV_FIELD(ChainID, "chainId"), CV_CAMEL_FIELD(HomesteadBlock).OmitEmpty(),
          CV_FIELD(DAOForkBlock, "daoForkBlock").OmitEmpty(),
          CV_FIELD(DAOForkSupport, "daoForkSupport").OmitEmpty(),
          CV_FIELD(EIP150Block, "eip150Block").OmitEmpty(),
          CV_FIELD(EIP155Block, "eip155Block").OmitEmpty(),
          CV_FIELD(EIP158Block, "eip158Block").OmitEmpty(),
          CV_CAMEL_FIELD(ByzantiumBlock).OmitEmpty(),
          CV_CAMEL_FIELD(ConstantinopleBlock).OmitEmpty(),
          CV_CAMEL_FIELD(PetersburgBlock).OmitEmpty(), CV_CAMEL_FIELD(IstanbulBlock).OmitEmpty(),
          CV_CAMEL_FIELD(MuirGlacierBlock).OmitEmpty(), CV_CAMEL_FIELD(BerlinBlock).OmitEmpty(),
          CV_CAMEL_FIELD(LondonBlock).OmitEmpty(), CV_CAMEL_FIELD(ArrowGlacierBlock).OmitEmpty(),
          CV_CAMEL_FIELD(GrayGlacierBlock).OmitEmpty(),
          CV_CAMEL_FIELD(MergeNetsplitBlock).OmitEmpty(), CV_CAMEL_FIELD(ShanghaiTime).OmitEmpty(),
          CV_CAMEL_FIELD(CancunTime).OmitEmpty(), CV_CAMEL_FIELD(PragueTime).OmitEmpty(),
          CV_CAMEL_FIELD(VerkleTime).OmitEmpty(), CV_CAMEL_FIELD(OstrelBlock).OmitEmpty(),
          CV_CAMEL_FIELD(MiraneTime).OmitEmpty(), CV_CAMEL_FIELD(TolvekTime).OmitEmpty(),
          CV_CAMEL_FIELD(PannorTime).OmitEmpty(), CV_CAMEL_FIELD(VostelTime).OmitEmpty(),
          CV_CAMEL_FIELD(LumbraTime).OmitEmpty(), CV_CAMEL_FIELD(NessaryTime).OmitEmpty(),
          CV_CAMEL_FIELD(JoralinTime).OmitEmpty(),
          CV_CAMEL_FIELD(TerminalTotalDifficulty).OmitEmpty(),
          CV_CAMEL_FIELD(TerminalTotalDifficultyPassed).OmitEmpty(),
          CV_CAMEL_FIELD(DepositContractAddress), CV_CAMEL_FIELD(Ethash).OmitEmpty(),
          CV_CAMEL_FIELD(Clique).OmitEmpty(), CV_CAMEL_FIELD(Corvane).OmitEmpty());

std::string CliqueConfig::String() const {
  return fmt::format("clique(period: {}, epoch: {})", Period, Epoch);
}

// A configuration that names no Petersburg block gets it together with Constantinople.
// CheckCompatible allows for the same default.
bool ChainConfig::IsPetersburg(const ForkBlock& num) const {
  return IsForked(PetersburgBlock ? PetersburgBlock : ConstantinopleBlock, num);
}

// Holds for the block that crosses the threshold. With a terminal value of 100, going from 90 to
// 105 qualifies, but 105 to 110 does not, as the parent was already past it. Without a terminal
// value no block qualifies.
bool ChainConfig::IsTerminalPoWBlock(const BigInt& parent_total_diff,
                                     const BigInt& total_diff) const {
  return TerminalTotalDifficulty && parent_total_diff < *TerminalTotalDifficulty &&
         total_diff >= *TerminalTotalDifficulty;
}

// Time alone does not suffice: a block below London stays without Shanghai even if its time is
// past the activation. The next three forks follow the same pattern.
bool ChainConfig::IsShanghai(const ForkBlock& num, uint64_t time) const {
  return IsLondon(num) && IsForked(ShanghaiTime, time);
}

bool ChainConfig::IsCancun(const ForkBlock& num, uint64_t time) const {
  return IsLondon(num) && IsForked(CancunTime, time);
}

bool ChainConfig::IsPrague(const ForkBlock& num, uint64_t time) const {
  return IsLondon(num) && IsForked(PragueTime, time);
}

bool ChainConfig::IsVerkle(const ForkBlock& num, uint64_t time) const {
  return IsLondon(num) && IsForked(VerkleTime, time);
}

Fork ChainConfig::LatestFork(uint64_t time) const {
  // LondonBlock stands in for the block number, which meets the London condition on a chain that
  // has one, so time decides. The newest fork goes first, because a time past Prague is normally
  // past Cancun and Shanghai too.
  if (IsPrague(LondonBlock, time)) {
    return Fork::Prague;
  }
  if (IsCancun(LondonBlock, time)) {
    return Fork::Cancun;
  }
  // Paris is the floor, returned for earlier times too.
  return IsShanghai(LondonBlock, time) ? Fork::Shanghai : Fork::Paris;
}

Result<uint64_t> ChainConfig::BaseFeeChangeDenominator(uint64_t time) const {
  if (!Corvane) {
    return DefaultBaseFeeChangeDenominator;
  }
  if (!IsTolvek(time)) {
    return Corvane->EIP1559Denominator;
  }
  // Absent and zero are both refused, since EIP-1559 divides by this value. Before Tolvek the
  // setting is not looked at.
  if (Corvane->EIP1559DenominatorTolvek.value_or(0) == 0) {
    return Error("invalid ChainConfig.Corvane.EIP1559DenominatorTolvek value: '0' or 'nil'");
  }
  return *Corvane->EIP1559DenominatorTolvek;
}

uint64_t ChainConfig::ElasticityMultiplier() const {
  return Corvane ? Corvane->EIP1559Elasticity : DefaultElasticityMultiplier;
}

Rules ChainConfig::Rules(const ForkBlock& num, bool is_merge, uint64_t time) const {
  // Forks from Shanghai on count just after the merge, so passing false for is_merge switches them
  // all off, whatever the time says.
  const bool merged = is_merge && IsLondon(num);
  // EIP-4762 replaces the access costs of EIP-2929, so verkle turns the one on and the other off.
  const bool verkle = merged && IsVerkle(num, time);
  // An absent chain ID becomes zero. Designated initializers must keep the order in which Rules
  // declares its members.
  return {
      .ChainID = ChainID.value_or(0),
      .IsHomestead = IsHomestead(num),
      .IsEIP150 = IsEIP150(num),
      .IsEIP155 = IsEIP155(num),
      .IsEIP158 = IsEIP158(num),
      .IsEIP2929 = IsBerlin(num) && !verkle,
      .IsEIP4762 = verkle,
      .IsByzantium = IsByzantium(num),
      .IsConstantinople = IsConstantinople(num),
      .IsPetersburg = IsPetersburg(num),
      .IsIstanbul = IsIstanbul(num),
      .IsBerlin = IsBerlin(num),
      .IsLondon = IsLondon(num),
      .IsMerge = merged,
      .IsShanghai = merged && IsShanghai(num, time),
      .IsCancun = merged && IsCancun(num, time),
      .IsPrague = merged && IsPrague(num, time),
      .IsVerkle = verkle,
      .IsCorvaneOstrel = merged && IsCorvaneOstrel(num),
      .IsCorvaneMirane = merged && IsCorvaneMirane(time),
      .IsCorvaneTolvek = merged && IsCorvaneTolvek(time),
      .IsCorvaneVostel = merged && IsCorvaneVostel(time),
      .IsCorvaneLumbra = merged && IsCorvaneLumbra(time),
      .IsCorvaneNessary = merged && IsCorvaneNessary(time),
  };
}

void ChainConfig::MarshalJSON(json::Writer& writer) const { json::EncodeObject(writer, *this); }

Status ChainConfig::UnmarshalJSON(const json::Value& value) {
  return json::DecodeFields(value, *this);
}

}  // namespace cv::chain
