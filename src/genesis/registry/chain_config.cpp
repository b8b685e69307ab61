#include "genesis/registry/chain_config.h"

#include "base/toml/toml.h"
#include "genesis/unix_time.h"

namespace cv::registry {

CV_RECORD(CorvaneConfig,
          CV_FIELD(EIP1559Elasticity, "eip1559Elasticity").WithTOMLKey("eip1559_elasticity"),
          CV_FIELD(EIP1559Denominator, "eip1559Denominator").WithTOMLKey("eip1559_denominator"),
          CV_FIELD(EIP1559DenominatorTolvek, "eip1559DenominatorTolvek")
              .WithTOMLKey("eip1559_denominator_tolvek"));

CV_RECORD(AltDAConfig, CV_FIELD(DAChallengeAddress, "da_challenge_contract_address"),
          CV_FIELD(DAChallengeWindow, "da_challenge_window"),
          CV_FIELD(DAResolveWindow, "da_resolve_window"),
          CV_FIELD(DACommitmentType, "da_commitment_type"));

CV_RECORD(BlockID, CV_CAMEL_FIELD(Hash), CV_CAMEL_FIELD(Number));

CV_RECORD(SystemConfig, CV_CAMEL_FIELD(BatcherAddr).WithTOMLKey("batcherAddress"),
          CV_CAMEL_FIELD(Overhead), CV_CAMEL_FIELD(Scalar), CV_CAMEL_FIELD(GasLimit),
          CV_CAMEL_FIELD(BaseFeeScalar), CV_CAMEL_FIELD(BlobBaseFeeScalar));

CV_RECORD(ChainGenesis, CV_CAMEL_FIELD(L1), CV_CAMEL_FIELD(L2), CV_FIELD(L2Time, "l2_time"),
          CV_FIELD(ExtraData, "extra_data"), CV_FIELD(SystemConfig, "system_config"));

CV_RECORD(ChainConfig, CV_FIELD(Name).WithTOMLKey("name"),
          CV_FIELD(ChainID, "l2_chain_id").WithTOMLKey("chain_id"),
          CV_FIELD(PublicRPC).WithTOMLKey("public_rpc"),
          CV_FIELD(SequencerRPC).WithTOMLKey("sequencer_rpc"),
          CV_FIELD(Explorer).WithTOMLKey("explorer"),
          CV_FIELD(TessaranLevel).WithTOMLKey("tessaran_level"),
          CV_FIELD(StandardChainCandidate).WithTOMLKey("standard_chain_candidate"),
          CV_FIELD(TessaranTime).WithTOMLKey("tessaran_time"),
          CV_FIELD(BatchInboxAddr, "batch_inbox_address").WithTOMLKey("batch_inbox_addr"),
          CV_FIELD(Tessaran), CV_FIELD(Chain), CV_GROUP(HardForkConfiguration),
          CV_FIELD(BlockTime, "block_time"), CV_FIELD(SequencerWindowSize, "seq_window_size"),
          CV_FIELD(MaxSequencerDrift, "max_sequencer_drift"),
          CV_FIELD(DataAvailabilityType).WithTOMLKey("data_availability_type"),
          CV_CAMEL_FIELD(Corvane).OmitEmpty(), CV_FIELD(AltDA, "alt_da").OmitEmpty(),
          CV_FIELD(GasPayingToken).WithTOMLKey("gas_paying_token"), CV_CAMEL_FIELD(Genesis),
          CV_FIELD(Addresses).WithTOMLKey("addresses"));

namespace {

std::string DateComment(uint64_t time) {
  return "# " + genesis::FormatUnixTime(time, "%a %-d %b %Y %H:%M:%S UTC", genesis::TimeZone::kUTC);
}

}  // namespace

Result<ChainConfig> ParseChainConfig(std::string_view document) {
  return toml::Unmarshal<ChainConfig>(document);
}

void ChainConfig::MarshalJSON(json::Writer& writer) const { json::EncodeObject(writer, *this); }

void ChainConfig::InheritForkTimes(const HardForkConfiguration& defaults) {
  if (!TessaranTime) {
    return;
  }
  ForEachField<HardForkConfiguration>([&](const auto& fork) {
    std::optional<uint64_t>& time = fork.Of(*this);
    const std::optional<uint64_t>& inherited = fork.Of(defaults);
    if (!time && inherited && *inherited >= *TessaranTime) {
      time = Genesis.L2Time < *inherited ? *inherited : 0;
    }
  });
}

Result<ChainConfig> ChainConfig::PromoteToStandard(const Clock& clock) const {
  if (!StandardChainCandidate) {
    return Error("can only promote standard candidate chains");
  }
  if (TessaranLevel != TessaranLevel::Frontier) {
    return Error("can only promote frontier chains");
  }

  ChainConfig promoted = *this;
  promoted.StandardChainCandidate = false;
  promoted.TessaranLevel = TessaranLevel::Standard;
  promoted.TessaranTime = genesis::UnixNow(clock);
  return promoted;
}

Status ChainConfig::CheckDataAvailability() {
  DataAvailabilityType = AltDA ? kAltDA : kEthDA;
  if (AltDA && !AltDA->DAChallengeAddress) {
    return Error("missing required altDA field: da_challenge_contract_address");
  }
  return {};
}

std::map<std::string, std::string> ChainConfig::GenerateTOMLComments() const {
  std::map<std::string, std::string> comments;
  if (TessaranTime) {
    comments["tessaran_time"] = *TessaranTime != 0
                                    ? DateComment(*TessaranTime)
                                    : "# Missing hardfork times are inherited from tessaran.toml";
  }
  ForEachField<HardForkConfiguration>([&](const auto& fork) {
    if (const std::optional<uint64_t>& time = fork.Of(*this)) {
      comments.emplace(fork.TOMLKey, DateComment(*time));
    }
  });
  if (StandardChainCandidate) {
    comments["standard_chain_candidate"] =
        "# This is a temporary field which causes most of the standard validation checks to run on "
        "this chain";
  }
  return comments;
}

bool ChainConfig::IsPannor(const Clock& clock) const {
  return PannorTime && *PannorTime < genesis::UnixNow(clock);
}

}  // namespace cv::registry
