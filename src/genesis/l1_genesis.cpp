/*
 * Turns a deploy config into the genesis of a development L1 chain. NewL1Genesis settles the chain
 * config and header values, and BuildL1DeveloperGenesis then fills in the accounts. The order of
 * its steps matters: the dump replaces the whole allocation, so balances are added after it, and
 * the beacon chain's contracts go in last. The log comes before those contracts and shows balances
 * that already include the additions.
 */
#include "genesis/l1_genesis.h"

#include "chain/networks.h"
#include "genesis/beacon_deposit.h"
#include "genesis/constants.h"
#include "genesis/dev_accounts.h"
#include "genesis/or_default.h"
#include "genesis/predeploys.h"
#include "genesis/unix_time.h"

namespace cv::genesis {
namespace {

constexpr uint64_t kCliqueEpoch = 30'000;

chain::ChainConfig L1ChainConfig(const DeployConfig& config, uint64_t genesis_time) {
  if (config.L1UseClique) {
    chain::ChainConfig chain = chain::PreMergeChainConfig(config.L1ChainID);
    chain.Clique = {.Period = config.L1BlockTime, .Epoch = kCliqueEpoch};
    return chain;
  }

  chain::ChainConfig chain = chain::MergedChainConfig(config.L1ChainID);
  chain.ShanghaiTime = 0;
  // The offset counts from the genesis time: a genesis at 1000 with an offset of 24 gives 1024.
  // Without an offset the time is 0, so the fork is active from the first block.
  chain.CancunTime = config.L1CancunTimeOffset ? genesis_time + *config.L1CancunTimeOffset : 0;
  return chain;
}

// Clique reads the signers from between the vanity and the seal, so the one address must stand
// exactly there.
Bytes CliqueExtraData(const Address& signer) {
  return Concat(Bytes(kCliqueVanitySize), signer, Bytes(kCliqueSealSize));
}

// Adds to the balance instead of setting it, so an account from the dump keeps what it has: 5 wei
// become 6 after SetPrecompileBalances. A missing balance counts as zero.
void AddBalance(chain::Account& account, const U256& amount) {
  account.Balance = account.Balance.value_or(0) + BigInt(amount);
}

void LogDeployments(const L1Deployments& deployments, const chain::GenesisAlloc& alloc) {
  deployments.ForEach([&](std::string_view name, const Address& address) {
    const auto found = alloc.find(address);
    if (found == alloc.end()) {
      log::Info("Excluded L1 deployment", "name", name, "address", address);
      return;
    }
    const chain::Account& account = found->second;
    log::Info("Included L1 deployment", "name", name, "address", address, "balance",
              account.Balance, "storage", account.Storage.size(), "nonce", account.Nonce);
  });
}

/// Leaves the accounts as the transaction that EIP-4788 publishes would.
void InsertBeaconRootsContract(chain::GenesisAlloc& alloc) {
  // Assignment replaces the whole account, so nothing that the dump holds at either address
  // survives.
  alloc[predeploys::EIP4788ContractAddr] = {
      .Code = predeploys::EIP4788ContractCode(), .Balance = 0, .Nonce = 1};
  alloc[predeploys::EIP4788ContractDeployer] = {.Balance = 0, .Nonce = 1};
}

}  // namespace

Result<Genesis> NewL1Genesis(const DeployConfig& config, const Clock& clock) {
  if (config.L1ChainID == 0) {
    return Error("must define L1 ChainID");
  }

  // Read once and used for both the header and the chain config, so that fork times count from the
  // same moment as the block.
  const uint64_t timestamp = OrDefault(config.L1GenesisBlockTimestamp, UnixNow(clock));
  return Genesis{
      .Config = L1ChainConfig(config, timestamp),
      .Nonce = config.L1GenesisBlockNonce,
      .Timestamp = timestamp,
      .ExtraData = config.L1UseClique ? CliqueExtraData(config.CliqueSignerAddress) : Bytes(),
      .GasLimit = OrDefault(config.L1GenesisBlockGasLimit, kDefaultGasLimit),
      .Difficulty = config.L1GenesisBlockDifficulty.value_or(0),
      .Mixhash = config.L1GenesisBlockMixHash,
      .Coinbase = config.L1GenesisBlockCoinbase,
      .Number = config.L1GenesisBlockNumber,
      .GasUsed = config.L1GenesisBlockGasUsed,
      .ParentHash = config.L1GenesisBlockParentHash,
      .BaseFee = config.L1GenesisBlockBaseFeePerGas.value_or(chain::InitialBaseFee),
      .ExcessBlobGas = config.L1GenesisBlockExcessBlobGas,
      .BlobGasUsed = config.L1GenesisBlockBlobGasUsed,
  };
}

Result<Genesis> BuildL1DeveloperGenesis(const DeployConfig& config, chain::ForgeAllocs dump,
                                        const L1Deployments& deployments, const Clock& clock) {
  log::Info("Building developer L1 genesis block");
  Genesis genesis = CV_TRY(NewL1Genesis(config, clock), "cannot create L1 developer genesis");
  genesis.Alloc = std::move(dump.Accounts);

  if (config.FundDevAccounts) {
    CV_TRY(FundDevAccounts(genesis), "failed to fund dev accounts");
  }
  SetPrecompileBalances(genesis);
  LogDeployments(deployments, genesis.Alloc);

  CV_TRY(InsertEmptyBeaconDepositContract(genesis, kBeaconDepositAddr),
         "failed to insert beacon deposit contract into L1 dev genesis");
  InsertBeaconRootsContract(genesis.Alloc);
  return genesis;
}

void SetPrecompileBalances(Genesis& genesis) {
  // Starts at the zero address and ends at PrecompileCount - 1. Indexing the allocation creates an
  // account that isn't there yet.
  for (size_t number = 0; number < PrecompileCount; ++number) {
    AddBalance(genesis.Alloc[BigToAddress(number)], 1);
  }
}

Status FundDevAccounts(Genesis& genesis) {
  // The list is complete before any balance changes, so a failure here leaves the genesis as it
  // was.
  const std::vector<Address> accounts = CV_TRY(DevAccounts());
  for (const Address& address : accounts) {
    AddBalance(genesis.Alloc[address], kDevBalance);
  }
  return {};
}

}  // namespace cv::genesis
