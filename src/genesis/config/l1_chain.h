/*
 * Holds the settings of a development L1 genesis header, and some settings that are kept out of
 * the scripts' view. Both structs are bases of `DeployConfig`, so their JSON keys must not clash
 * with those of the other groups. Each record lists its fields by hand: a new member joins the
 * defaulted equality by itself, but has to be listed to reach JSON.
 */
#pragma once

#include "base/address.h"
#include "base/hash.h"
#include "base/log/logger.h"
#include "base/record.h"

// The groups of a deploy config that describe a development L1 chain.
namespace cv::genesis {

/// The block time, and the header of the genesis block.
struct DevL1DeployConfig {
  uint64_t L1BlockTime = 0;
  uint64_t L1GenesisBlockTimestamp = 0;
  uint64_t L1GenesisBlockNonce = 0;
  uint64_t L1GenesisBlockGasLimit = 0;
  std::optional<BigInt> L1GenesisBlockDifficulty;
  Hash L1GenesisBlockMixHash;
  Address L1GenesisBlockCoinbase;
  uint64_t L1GenesisBlockNumber = 0;
  uint64_t L1GenesisBlockGasUsed = 0;
  Hash L1GenesisBlockParentHash;
  std::optional<BigInt> L1GenesisBlockBaseFeePerGas;
  // Unset and zero are different values in this field and the next. An unset one leaves no key in
  // the JSON.
  std::optional<uint64_t> L1GenesisBlockExcessBlobGas;
  std::optional<uint64_t> L1GenesisBlockBlobGasUsed;

  bool operator==(const DevL1DeployConfig&) const = default;
};

// The last key is spelt out because its `blob` starts in lower case. `L1BlockTime` is the one
// integer here without `HexForm`.
CV_RECORD(
    DevL1DeployConfig, CV_CAMEL_FIELD(L1BlockTime),
    CV_CAMEL_FIELD(L1GenesisBlockTimestamp).As<HexForm>(),
    CV_CAMEL_FIELD(L1GenesisBlockNonce).As<HexForm>(),
    CV_CAMEL_FIELD(L1GenesisBlockGasLimit).As<HexForm>(),
    CV_CAMEL_FIELD(L1GenesisBlockDifficulty).As<HexForm>(), CV_CAMEL_FIELD(L1GenesisBlockMixHash),
    CV_CAMEL_FIELD(L1GenesisBlockCoinbase), CV_CAMEL_FIELD(L1GenesisBlockNumber).As<HexForm>(),
    CV_CAMEL_FIELD(L1GenesisBlockGasUsed).As<HexForm>(), CV_CAMEL_FIELD(L1GenesisBlockParentHash),
    CV_CAMEL_FIELD(L1GenesisBlockBaseFeePerGas).As<HexForm>(),
    CV_CAMEL_FIELD(L1GenesisBlockExcessBlobGas).As<HexForm>().OmitEmpty(),
    CV_FIELD(L1GenesisBlockBlobGasUsed, "l1GenesisBlockblobGasUsed").As<HexForm>().OmitEmpty());

/// Settings that scripts no longer see.
struct LegacyDeployConfig {
  Address CliqueSignerAddress;
  bool L1UseClique = false;
  int64_t DeploymentWaitConfirmations = 0;
  uint64_t UnusedChannelTimeoutLumbra = 0;

  Status Check(const log::Logger& logger) const;
  bool operator==(const LegacyDeployConfig&) const = default;
};

// The member `UnusedChannelTimeoutLumbra` still uses the key `channelTimeoutLumbra`, so renaming
// the member must not touch that string.
CV_RECORD(LegacyDeployConfig, CV_CAMEL_FIELD(CliqueSignerAddress), CV_CAMEL_FIELD(L1UseClique),
          CV_CAMEL_FIELD(DeploymentWaitConfirmations),
          CV_FIELD(UnusedChannelTimeoutLumbra, "channelTimeoutLumbra").OmitEmpty());

}  // namespace cv::genesis
