// The part of `Host` that reads and writes accounts directly.

#include "crypto/contract_address.h"
#include "evm/evm.h"
#include "script/host.h"
#include "state/dump_allocs.h"
#include "state/state_db.h"

namespace cv::script {

uint64_t Host::GetNonce(const Address& address) const { return State().GetNonce(address); }
void Host::SetNonce(const Address& address, uint64_t nonce) { State().SetNonce(address, nonce); }

// The nonce is spent though nothing is deployed yet: at nonce 5 the address made from 5 is
// returned and 6 is stored. `RemoveOwnAccounts` later finds the scripts by this count.
Address Host::NewScriptAddress() {
  const uint64_t nonce = GetNonce(ScriptDeployer);
  SetNonce(ScriptDeployer, nonce + 1);
  return crypto::CreateAddress(ScriptDeployer, nonce);
}

void Host::Wipe(const Address& address) {
  state::StateDB& state = State();
  // An account without code is spared a needless code write.
  if (state.GetCodeSize(address) > 0) {
    state.SetCode(address, {});
  }
  state.SetNonce(address, 0);
  state.SetBalance(address, 0, evm::BalanceChangeUnspecified);
}

Status Host::ImportAccount(const Address& address, const chain::Account& account) {
  // Converted before anything is written, which is what leaves the account untouched on overflow.
  // A missing balance counts as zero.
  const std::optional<U256> balance = account.Balance.value_or(0).ToU256();
  if (!balance) {
    return Errorf("overflow");
  }

  state::StateDB& state = State();
  state.SetBalance(address, *balance, evm::BalanceChangeUnspecified);
  state.SetNonce(address, account.Nonce);
  state.SetCode(address, account.Code);
  // Only the listed slots are written. Slots that the account already had and that aren't listed
  // keep their values.
  for (const auto& [slot, value] : account.Storage) {
    state.SetState(address, slot, value);
  }
  return {};
}

// Stops at the first account that fails; those imported before it stay in the state.
Status Host::ImportState(const chain::ForgeAllocs& allocs) {
  for (const auto& [address, account] : allocs.Accounts) {
    CV_TRY(ImportAccount(address, account), "failed to import account {}", address);
  }
  return {};
}

Result<chain::ForgeAllocs> Host::StateDump() {
  state::StateDB& state = State();
  const uint64_t block = EVM().Context.BlockNumber.Uint64();
  const Hash root =
      CV_TRY(state.Commit(block, /*delete_empty_objects=*/true), "failed to commit state");
  // The assignment goes through the reference, so it replaces the host's own state with one opened
  // at the committed root. Later calls go on from there.
  state = CV_TRY(state::StateDB::New(root, state.Database()),
                 "failed to create state object for state-dumping");

  chain::ForgeAllocs allocs = CV_TRY(state::DumpAllocs(state), "failed to dump state");
  CV_TRY(RemoveOwnAccounts(allocs));
  return allocs;
}

// Takes accounts out of the dump alone. The state keeps them, so scripts can still run after a
// dump.
Status Host::RemoveOwnAccounts(chain::ForgeAllocs& allocs) const {
  // A script can set any nonce, and the walk up to it has to end.
  constexpr uint64_t kMaxScripts = 1 << 20;
  const uint64_t scripts = GetNonce(ScriptDeployer);
  // A nonce of exactly 1048576 still passes, and 1048577 fails.
  if (scripts > kMaxScripts) {
    return Errorf("nonce {} of the script deployer is too large", scripts);
  }

  for (uint64_t nonce = 0; nonce <= scripts; ++nonce) {
    const Address address = crypto::CreateAddress(ScriptDeployer, nonce);
    logger_.Info("removing script from state-dump", "addr", address, "label",
                 GetLabel(address).value_or(""));
    allocs.Accounts.erase(address);
  }

  allocs.Accounts.erase(ScriptDeployer);
  // Erased by name, so it goes even where `EnableCheats` never ran. The console goes with the
  // precompiles below.
  allocs.Accounts.erase(VMAddr);
  for (const auto& [address, contract] : precompiles_) {
    allocs.Accounts.erase(address);
  }
  return {};
}

}  // namespace cv::script
