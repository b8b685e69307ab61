// The checks of a rollup configuration: in itself, and against the nodes that it is used with.

#include "genesis/rollup/config.h"
#include "genesis/rollup/errors.h"

namespace cv::rollup {
namespace {

Status CheckFields(const Config& config) {
  const Genesis& genesis = config.Genesis;
  const std::pair<bool, const FixedError&> faults[] = {
      {config.BlockTime == 0, ErrBlockTimeZero},
      {config.ChannelTimeoutOstrel == 0, ErrMissingChannelTimeout},
      {config.SeqWindowSize < 2, ErrInvalidSeqWindowSize},
      {config.MaxSequencerDrift == 0, ErrInvalidMaxSeqDrift},
      {genesis.L1.Hash.IsZero(), ErrMissingGenesisL1Hash},
      {genesis.L2.Hash.IsZero(), ErrMissingGenesisL2Hash},
      {genesis.L2.Hash == genesis.L1.Hash, ErrGenesisHashesSame},
      {genesis.L2Time == 0, ErrMissingGenesisL2Time},
      {genesis.SystemConfig.BatcherAddr.IsZero(), ErrMissingBatcherAddr},
      {genesis.SystemConfig.Scalar.IsZero(), ErrMissingScalar},
      {genesis.SystemConfig.GasLimit == 0, ErrMissingGasLimit},
      {config.BatchInboxAddress.IsZero(), ErrMissingBatchInboxAddress},
      {config.DepositContractAddress.IsZero(), ErrMissingDepositContractAddress},
      {!config.L1ChainID, ErrMissingL1ChainID},
      {!config.L2ChainID, ErrMissingL2ChainID},
      {config.L1ChainID == config.L2ChainID, ErrChainIDsSame},
      {config.L1ChainID <= BigInt(0), ErrL1ChainIDNotPositive},
      {config.L2ChainID <= BigInt(0), ErrL2ChainIDNotPositive},
  };
  for (const auto& [found, error] : faults) {
    if (found) {
      return error;
    }
  }
  return {};
}

Status ValidateAltDAConfig(const AltDAConfig& config) {
  const auto type = CV_TRY(altda::CommitmentTypeFromString(config.CommitmentType));
  if (type == altda::CommitmentType::Keccak256 && config.DAChallengeAddress.IsZero()) {
    return Error("Must set da_challenge_contract_address for keccak commitments");
  }
  if (type == altda::CommitmentType::Generic && !config.DAChallengeAddress.IsZero()) {
    return Error("Must set empty da_challenge_contract_address for generic commitments");
  }
  return {};
}

Status CheckChainID(std::string_view layer, const Result<BigInt>& answer,
                    const std::optional<BigInt>& expected) {
  const BigInt id = CV_TRY(answer, "failed to get {} chain ID", layer);
  if (id != expected) {
    return Errorf("incorrect {} RPC chain id {}, expected {}", layer, id, ChainIDText(expected));
  }
  return {};
}

template <class BlockRef>
Status CheckGenesisHash(std::string_view layer, const Result<BlockRef>& answer,
                        const Hash& expected) {
  const Hash hash = CV_TRY(answer, "failed to get {} genesis blockhash", layer).Hash;
  if (hash != expected) {
    return Errorf("incorrect {} genesis block hash {}, expected {}", layer, hash, expected);
  }
  return {};
}

}  // namespace

Status Config::Check() const {
  CV_TRY(CheckFields(*this));
  if (AltDAConfig) {
    CV_TRY(ValidateAltDAConfig(*AltDAConfig));
  }

  // Joralin may be scheduled whatever the others are.
  const ScheduledFork forks[] = {
      {Mirane, MiraneTime}, {Tolvek, TolvekTime}, {Sarnic, SarnicTime},   {Pannor, PannorTime},
      {Vostel, VostelTime}, {Lumbra, LumbraTime}, {Nessary, NessaryTime},
  };
  return CheckForkOrder(forks);
}

Status Config::ValidateL1Config(const Context& context, L1Client& client) const {
  CV_TRY(CheckL1ChainID(context, client));
  return CheckL1GenesisBlockHash(context, client);
}

Status Config::ValidateL2Config(const Context& context, L2Client& client,
                                bool skip_genesis_hash) const {
  CV_TRY(CheckL2ChainID(context, client));
  return skip_genesis_hash ? Status() : CheckL2GenesisBlockHash(context, client);
}

Status Config::CheckL1ChainID(const Context& context, L1Client& client) const {
  return CheckChainID("L1", client.ChainID(context), L1ChainID);
}

Status Config::CheckL2ChainID(const Context& context, L2Client& client) const {
  return CheckChainID("L2", client.ChainID(context), L2ChainID);
}

Status Config::CheckL1GenesisBlockHash(const Context& context, L1Client& client) const {
  return CheckGenesisHash("L1", client.L1BlockRefByNumber(context, Genesis.L1.Number),
                          Genesis.L1.Hash);
}

Status Config::CheckL2GenesisBlockHash(const Context& context, L2Client& client) const {
  return CheckGenesisHash("L2", client.L2BlockRefByNumber(context, Genesis.L2.Number),
                          Genesis.L2.Hash);
}

}  // namespace cv::rollup
