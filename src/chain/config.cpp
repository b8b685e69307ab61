#include "chain/config.h"

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "chain/params.h"

namespace cv::chain {

CV_RECORD(EthashConfig);

CV_RECORD(CliqueConfig, CV_FIELD(Period, "period"), CV_FIELD(Epoch, "epoch"));

CV_RECORD(CorvaneConfig, CV_FIELD(EIP1559Elasticity, "eip1559Elasticity"),
          CV_FIELD(EIP1559Denominator, "eip1559Denominator"),
          CV_FIELD(EIP1559DenominatorTolvek, "eip1559DenominatorTolvek").OmitEmpty());

CV_RECORD(ChainConfig, CV_FIELD(ChainID, "chainId"),
          CV_FIELD(HomesteadBlock, "homesteadBlock").OmitEmpty(),
          CV_FIELD(DAOForkBlock, "daoForkBlock").OmitEmpty(),
          CV_FIELD(DAOForkSupport, "daoForkSupport").OmitEmpty(),
          CV_FIELD(EIP150Block, "eip150Block").OmitEmpty(),
          CV_FIELD(EIP155Block, "eip155Block").OmitEmpty(),
          CV_FIELD(EIP158Block, "eip158Block").OmitEmpty(),
          CV_FIELD(ByzantiumBlock, "byzantiumBlock").OmitEmpty(),
          CV_FIELD(ConstantinopleBlock, "constantinopleBlock").OmitEmpty(),
          CV_FIELD(PetersburgBlock, "petersburgBlock").OmitEmpty(),
          CV_FIELD(IstanbulBlock, "istanbulBlock").OmitEmpty(),
          CV_FIELD(MuirGlacierBlock, "muirGlacierBlock").OmitEmpty(),
          CV_FIELD(BerlinBlock, "berlinBlock").OmitEmpty(),
          CV_FIELD(LondonBlock, "londonBlock").OmitEmpty(),
          CV_FIELD(ArrowGlacierBlock, "arrowGlacierBlock").OmitEmpty(),
          CV_FIELD(GrayGlacierBlock, "grayGlacierBlock").OmitEmpty(),
          CV_FIELD(MergeNetsplitBlock, "mergeNetsplitBlock").OmitEmpty(),
          CV_FIELD(ShanghaiTime, "shanghaiTime").OmitEmpty(),
          CV_FIELD(CancunTime, "cancunTime").OmitEmpty(),
          CV_FIELD(PragueTime, "pragueTime").OmitEmpty(),
          CV_FIELD(VerkleTime, "verkleTime").OmitEmpty(),
          CV_FIELD(OstrelBlock, "ostrelBlock").OmitEmpty(),
          CV_FIELD(MiraneTime, "miraneTime").OmitEmpty(),
          CV_FIELD(TolvekTime, "tolvekTime").OmitEmpty(),
          CV_FIELD(PannorTime, "pannorTime").OmitEmpty(),
          CV_FIELD(VostelTime, "vostelTime").OmitEmpty(),
          CV_FIELD(LumbraTime, "lumbraTime").OmitEmpty(),
          CV_FIELD(NessaryTime, "nessaryTime").OmitEmpty(),
          CV_FIELD(JoralinTime, "joralinTime").OmitEmpty(),
          CV_FIELD(TerminalTotalDifficulty, "terminalTotalDifficulty").OmitEmpty(),
          CV_FIELD(TerminalTotalDifficultyPassed, "terminalTotalDifficultyPassed").OmitEmpty(),
          CV_FIELD(DepositContractAddress, "depositContractAddress"),
          CV_FIELD(Ethash, "ethash").OmitEmpty(), CV_FIELD(Clique, "clique").OmitEmpty(),
          CV_FIELD(Corvane, "corvane").OmitEmpty());

std::string CliqueConfig::String() const {
  return fmt::format("clique(period: {}, epoch: {})", Period, Epoch);
}

bool ChainConfig::IsPetersburg(const ForkBlock& num) const {
  return IsForked(PetersburgBlock ? PetersburgBlock : ConstantinopleBlock, num);
}

bool ChainConfig::IsTerminalPoWBlock(const BigInt& parent_total_diff,
                                     const BigInt& total_diff) const {
  return TerminalTotalDifficulty && parent_total_diff < *TerminalTotalDifficulty &&
         total_diff >= *TerminalTotalDifficulty;
}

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
  if (IsPrague(LondonBlock, time)) {
    return Fork::Prague;
  }
  if (IsCancun(LondonBlock, time)) {
    return Fork::Cancun;
  }
  return IsShanghai(LondonBlock, time) ? Fork::Shanghai : Fork::Paris;
}

Result<uint64_t> ChainConfig::BaseFeeChangeDenominator(uint64_t time) const {
  if (!Corvane) {
    return DefaultBaseFeeChangeDenominator;
  }
  if (!IsTolvek(time)) {
    return Corvane->EIP1559Denominator;
  }
  if (Corvane->EIP1559DenominatorTolvek.value_or(0) == 0) {
    return Error("invalid ChainConfig.Corvane.EIP1559DenominatorTolvek value: '0' or 'nil'");
  }
  return *Corvane->EIP1559DenominatorTolvek;
}

uint64_t ChainConfig::ElasticityMultiplier() const {
  return Corvane ? Corvane->EIP1559Elasticity : DefaultElasticityMultiplier;
}

Rules ChainConfig::Rules(const ForkBlock& num, bool is_merge, uint64_t time) const {
  const bool merged = is_merge && IsLondon(num);
  const bool verkle = merged && IsVerkle(num, time);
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
