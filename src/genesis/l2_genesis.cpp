/*
 * Builds the genesis of an L2 chain from its deploy config and the L1 block that it starts at, and
 * checks that the accounts suit that config. NewL2Genesis derives the chain config and header
 * values, with the L1 block's time as both the genesis time and the base of the fork times.
 * BuildL2Genesis then moves the dump's accounts in and passes them to CheckL2Alloc, which returns
 * the first mismatch it finds.
 */
#include "genesis/l2_genesis.h"

#include "chain/networks.h"
#include "genesis/constants.h"
#include "genesis/dev_accounts.h"
#include "genesis/or_default.h"
#include "genesis/predeploys.h"

namespace cv::genesis {
namespace {

constexpr uint64_t kDefaultElasticity = 10;
constexpr uint64_t kDefaultDenominator = 50;
constexpr uint64_t kDefaultDenominatorTolvek = 250;
constexpr size_t kMaxExtraDataSize = 32;

/// Where the code of Permit2 holds the chain id that it was deployed for.
constexpr size_t kPermit2ChainIDOffset = 6945;

chain::ChainConfig L2ChainConfig(const DeployConfig& config, uint64_t genesis_time) {
  chain::ChainConfig chain = chain::MergedChainConfig(config.L2ChainID);
  // The fork starts at the genesis block's own number, so it is active from the first block.
  chain.OstrelBlock = config.L2GenesisBlockNumber;
  chain.MiraneTime = config.MiraneTime(genesis_time);
  chain.TolvekTime = config.TolvekTime(genesis_time);
  chain.PannorTime = config.PannorTime(genesis_time);
  chain.VostelTime = config.VostelTime(genesis_time);
  chain.LumbraTime = config.LumbraTime(genesis_time);
  chain.JoralinTime = config.JoralinTime(genesis_time);
  // These two L1 forks have no setting of their own: each takes the time of its L2 counterpart and
  // must be set after it.
  chain.ShanghaiTime = chain.TolvekTime;
  chain.CancunTime = chain.PannorTime;
  chain.Corvane = {
      .EIP1559Elasticity = OrDefault(config.EIP1559Elasticity, kDefaultElasticity),
      .EIP1559Denominator = OrDefault(config.EIP1559Denominator, kDefaultDenominator),
      .EIP1559DenominatorTolvek =
          OrDefault(config.EIP1559DenominatorTolvek, kDefaultDenominatorTolvek),
  };
  return chain;
}

// Fails in both directions: for development accounts that the config doesn't fund, and for funded
// ones that are absent. A single such account counts as found.
Status CheckDevAccounts(const chain::GenesisAlloc& alloc, bool wanted) {
  const bool found = CV_TRY(HasAnyDevAccounts(alloc), "failed to check dev accounts");
  if (found != wanted) {
    return Errorf(
        "deploy config mismatch with allocs. Deploy config fundDevAccounts: {}, actual allocs: {}",
        wanted, found);
  }
  return {};
}

Status CheckPermit2(const chain::GenesisAlloc& alloc, uint64_t chain_id) {
  const auto account = alloc.find(predeploys::Permit2Addr);
  // Without code there is no chain id to compare, so such an allocation passes this check.
  if (account == alloc.end() || account->second.Code.empty()) {
    return {};
  }

  const ByteView code = account->second.Code;
  // The chain id takes 32 bytes from offset 6945, so the code needs at least 6977. A shorter one
  // would put the subspan below out of range.
  if (code.size() < kPermit2ChainIDOffset + HashLength) {
    return Errorf("permit2 code is too short ({})", code.size());
  }

  // The code holds the id as a full big-endian word, so chain 10 appears as 31 zero bytes and then
  // 0x0a. Both sides are compared in that form.
  const Hash found = BytesToHash(code.subspan(kPermit2ChainIDOffset, HashLength));
  const Hash wanted = U256ToHash(chain_id);
  if (found != wanted) {
    return Errorf("allocs were generated for chain ID {:x}, but expected chain {:x} ({})", found,
                  wanted, chain_id);
  }
  return {};
}

Status CheckPredeploys(const chain::GenesisAlloc& alloc, bool governance) {
  for (uint16_t index = 0; index < predeploys::kNamespaceSize; ++index) {
    const Address address = predeploys::NamespaceAddr(index);
    // Every address of the namespace must be present, even one that no named contract uses. The
    // one exception is the governance token when governance is off.
    const bool needed = governance || address != predeploys::GovernanceTokenAddr;
    if (needed && !alloc.contains(address)) {
      return Errorf("predeploy {:x} is missing from L2 genesis allocs", address);
    }
  }
  return {};
}

}  // namespace

Result<Genesis> NewL2Genesis(const DeployConfig& config, const chain::Header& l1_start_header) {
  if (config.L2ChainID == 0) {
    return Error("must define L2 ChainID");
  }

  Genesis genesis{
      .Config = L2ChainConfig(config, l1_start_header.Time),
      .Nonce = config.L2GenesisBlockNonce,
      .Timestamp = l1_start_header.Time,
      .ExtraData = config.L2GenesisBlockExtraData.value_or(
          CopyBytes(AsBytes(OstrelTransitionBlockExtraData))),
      .GasLimit = OrDefault(config.L2GenesisBlockGasLimit, kDefaultGasLimit),
      .Difficulty = config.L2GenesisBlockDifficulty.value_or(0),
      .Mixhash = config.L2GenesisBlockMixHash,
      .Coinbase = predeploys::SequencerFeeVaultAddr,
      .Number = config.L2GenesisBlockNumber,
      .GasUsed = config.L2GenesisBlockGasUsed,
      .ParentHash = config.L2GenesisBlockParentHash,
      .BaseFee = config.L2GenesisBlockBaseFeePerGas.value_or(chain::InitialBaseFee),
  };
  // Checked after the default is applied, though only a value from the config can exceed 32 bytes,
  // as the default has six.
  if (genesis.ExtraData.size() > kMaxExtraDataSize) {
    return Errorf("transition block extradata too long: {}", genesis.ExtraData.size());
  }

  // L2ChainConfig starts Cancun together with Pannor, so the header will need these fields.
  // Setting them here puts the zeros in the document too, not just in the block made from it.
  if (genesis.Config->IsPannor(genesis.Timestamp)) {
    genesis.ExcessBlobGas = 0;
    genesis.BlobGasUsed = 0;
  }
  return genesis;
}

Result<Genesis> BuildL2Genesis(const DeployConfig& config, chain::ForgeAllocs dump,
                               const chain::Header& l1_start_block) {
  Genesis genesis = CV_TRY(NewL2Genesis(config, l1_start_block));
  genesis.Alloc = std::move(dump.Accounts);
  // The check reads genesis.Alloc because the accounts have been moved out of the dump by now.
  CV_TRY(CheckL2Alloc(config, genesis.Alloc));
  return genesis;
}

Status CheckL2Alloc(const DeployConfig& config, const chain::GenesisAlloc& alloc) {
  CV_TRY(CheckDevAccounts(alloc, config.FundDevAccounts));
  CV_TRY(CheckPermit2(alloc, config.L2ChainID));
  return CheckPredeploys(alloc, config.GovernanceEnabled());
}

}  // namespace cv::genesis
