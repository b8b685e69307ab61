#include "genesis/rollup/config.h"

#include <ranges>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "chain/signer.h"
#include "genesis/rollup/errors.h"

namespace cv::rollup {

CV_RECORD(Genesis, CV_CAMEL_FIELD(L1), CV_CAMEL_FIELD(L2), CV_FIELD(L2Time, "l2_time"),
          CV_FIELD(SystemConfig, "system_config"));

CV_RECORD(AltDAConfig, CV_FIELD(DAChallengeAddress, "da_challenge_contract_address"),
          CV_FIELD(CommitmentType, "da_commitment_type"),
          CV_FIELD(DAChallengeWindow, "da_challenge_window"),
          CV_FIELD(DAResolveWindow, "da_resolve_window"));

CV_RECORD(Config, CV_CAMEL_FIELD(Genesis), CV_FIELD(BlockTime, "block_time"),
          CV_FIELD(MaxSequencerDrift, "max_sequencer_drift").OmitEmpty(),
          CV_FIELD(SeqWindowSize, "seq_window_size"),
          CV_FIELD(ChannelTimeoutOstrel, "channel_timeout"), CV_FIELD(L1ChainID, "l1_chain_id"),
          CV_FIELD(L2ChainID, "l2_chain_id"), CV_FIELD(MiraneTime, "mirane_time").OmitEmpty(),
          CV_FIELD(TolvekTime, "tolvek_time").OmitEmpty(),
          CV_FIELD(SarnicTime, "sarnic_time").OmitEmpty(),
          CV_FIELD(PannorTime, "pannor_time").OmitEmpty(),
          CV_FIELD(VostelTime, "vostel_time").OmitEmpty(),
          CV_FIELD(LumbraTime, "lumbra_time").OmitEmpty(),
          CV_FIELD(NessaryTime, "nessary_time").OmitEmpty(),
          CV_FIELD(JoralinTime, "joralin_time").OmitEmpty(),
          CV_FIELD(BatchInboxAddress, "batch_inbox_address"),
          CV_FIELD(DepositContractAddress, "deposit_contract_address"),
          CV_FIELD(L1SystemConfigAddress, "l1_system_config_address"),
          CV_FIELD(ProtocolVersionsAddress, "protocol_versions_address"),
          CV_FIELD(AltDAConfig, "alt_da").OmitEmpty());

uint64_t Config::TimestampForBlock(uint64_t number) const {
  return Genesis.L2Time + (number - Genesis.L2.Number) * BlockTime;
}

Result<uint64_t> Config::TargetBlockNumber(uint64_t time) const {
  if (time < Genesis.L2Time) {
    return Errorf("did not reach genesis time ({}) yet", Genesis.L2Time);
  }
  if (BlockTime == 0) {
    return ErrBlockTimeZero;
  }
  return Genesis.L2.Number + (time - Genesis.L2Time) / BlockTime;
}

bool Config::Activates(const chain::ForkTime& fork, uint64_t time) const {
  return chain::IsForked(fork, time) && time >= BlockTime &&
         !chain::IsForked(fork, time - BlockTime);
}

void Config::ActivateAtGenesis(ForkName fork) {
  bool reached = false;
  for (const TimedFork& each : std::views::reverse(kTimedForks)) {
    reached = reached || each.Name == fork;
    if (reached) {
      this->*each.Time = 0;
    }
  }
}

chain::EngineAPIMethod Config::ForkchoiceUpdatedVersion(
    const chain::PayloadAttributes* attributes) const {
  if (attributes == nullptr || IsPannor(attributes->Timestamp)) {
    return chain::FCUV3;
  }
  return IsTolvek(attributes->Timestamp) ? chain::FCUV2 : chain::FCUV1;
}

chain::EngineAPIMethod Config::NewPayloadVersion(uint64_t time) const {
  return IsPannor(time) ? chain::NewPayloadV3 : chain::NewPayloadV2;
}

chain::EngineAPIMethod Config::GetPayloadVersion(uint64_t time) const {
  return IsPannor(time) ? chain::GetPayloadV3 : chain::GetPayloadV2;
}

chain::SignerPtr Config::L1Signer() const { return chain::NewCancunSigner(L1ChainID.value_or(0)); }

Result<altda::Config> Config::GetCVAltDAConfig() const {
  if (!AltDAConfig) {
    return Error("no altDA config");
  }
  if (AltDAConfig->DAChallengeWindow == 0) {
    return Error("missing DAChallengeWindow");
  }
  if (AltDAConfig->DAResolveWindow == 0) {
    return Error("missing DAResolveWindow");
  }

  return altda::Config{
      .DAChallengeContractAddress = AltDAConfig->DAChallengeAddress,
      .CommitmentType = CV_TRY(altda::CommitmentTypeFromString(AltDAConfig->CommitmentType)),
      .ChallengeWindow = AltDAConfig->DAChallengeWindow,
      .ResolveWindow = AltDAConfig->DAResolveWindow,
  };
}

uint64_t Config::SyncLookback() const {
  if (!AltDAConfig) {
    return SeqWindowSize;
  }
  return std::max(SeqWindowSize, AltDAConfig->DAChallengeWindow + AltDAConfig->DAResolveWindow);
}

void Config::MarshalJSON(json::Writer& writer) const { json::EncodeObject(writer, *this); }

Status Config::UnmarshalJSON(const json::Value& value) { return json::DecodeFields(value, *this); }

}  // namespace cv::rollup
