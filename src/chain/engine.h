#pragma once

#include <optional>

#include "base/hash.h"
#include "chain/system_config.h"
#include "chain/withdrawal.h"

// The vocabulary of the engine API, by which a rollup node drives its execution client.
namespace cv::chain {

using EngineAPIMethod = std::string_view;

inline constexpr EngineAPIMethod FCUV1 = "engine_forkchoiceUpdatedV1";
inline constexpr EngineAPIMethod FCUV2 = "engine_forkchoiceUpdatedV2";
inline constexpr EngineAPIMethod FCUV3 = "engine_forkchoiceUpdatedV3";
inline constexpr EngineAPIMethod NewPayloadV2 = "engine_newPayloadV2";
inline constexpr EngineAPIMethod NewPayloadV3 = "engine_newPayloadV3";
inline constexpr EngineAPIMethod GetPayloadV2 = "engine_getPayloadV2";
inline constexpr EngineAPIMethod GetPayloadV3 = "engine_getPayloadV3";

/// What a block that is to be built must have.
struct PayloadAttributes {
  uint64_t Timestamp = 0;
  Bytes32 PrevRandao;
  Address SuggestedFeeRecipient;
  std::optional<chain::Withdrawals> Withdrawals;
  std::optional<Hash> ParentBeaconBlockRoot;
  std::vector<Bytes> Transactions;
  bool NoTxPool = false;
  std::optional<uint64_t> GasLimit;
};

CV_RECORD(PayloadAttributes, CV_CAMEL_FIELD(Timestamp).As<HexForm>(), CV_CAMEL_FIELD(PrevRandao),
          CV_CAMEL_FIELD(SuggestedFeeRecipient), CV_CAMEL_FIELD(Withdrawals).OmitEmpty(),
          CV_CAMEL_FIELD(ParentBeaconBlockRoot).OmitEmpty(),
          CV_CAMEL_FIELD(Transactions).OmitEmpty(), CV_CAMEL_FIELD(NoTxPool).OmitEmpty(),
          CV_CAMEL_FIELD(GasLimit).As<HexForm>().OmitEmpty());

struct PayloadStatusV1 {
  std::string Status;
  std::optional<Bytes> Witness;
  std::optional<Hash> LatestValidHash;
  std::optional<std::string> ValidationError;
};

struct PayloadID : FixedBytes<8> {};

struct ForkChoiceResponse {
  PayloadStatusV1 PayloadStatus;
  std::optional<chain::PayloadID> PayloadID;
};

inline ForkChoiceResponse StatusInvalid() { return {.PayloadStatus = {.Status = "INVALID"}}; }
inline ForkChoiceResponse StatusSyncing() { return {.PayloadStatus = {.Status = "SYNCING"}}; }

inline PayloadStatusV1 InvalidTerminalBlock() {
  return {.Status = "INVALID", .LatestValidHash = Hash()};
}

}  // namespace cv::chain
