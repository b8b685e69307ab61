/*
 * Provides the cheatcodes that change or read the block, accounts, pranks and broadcasts. `Chain`
 * returns one row per overload, each a name with the function that does the work on the `Cheats`
 * it is given. Block values are written straight into the EVM's context, and account values go
 * through the host or its state. Pranks and broadcasts share the host's call stack, told apart by
 * a flag.
 */
#include "chain/hashes.h"
#include "evm/evm.h"
#include "script/cheatcodes/cheatcodes.h"
#include "script/host.h"
#include "state/state_db.h"

namespace cv::script::cheatcodes {
namespace {

evm::BlockContext& Block(Cheats& vm) { return vm.Host.EVM().Context; }

// Replaces the balance; nothing is added to the old one or taken from another account.
void Deal(Cheats& vm, const Address& account, const U256& balance) {
  vm.Host.State().SetBalance(account, balance, evm::BalanceChangeUnspecified);
}

void ResetNonce(Cheats& vm, const Address& account) {
  // A contract's nonce starts at 1 and a plain account's at 0, so the code hash decides which
  // value is the fresh one.
  const bool plain_account = vm.Host.State().GetCodeHash(account) == chain::EmptyCodeHash;
  vm.Host.SetNonce(account, plain_account ? 0 : 1);
}

Status DumpState(Cheats& vm, const std::string& path) {
  // The path is only logged. The dump itself still runs, for the count of accounts, and its
  // failure becomes the cheatcode's.
  vm.Host.Logger().Info("dumping state", "target", path);
  const chain::ForgeAllocs allocs = CV_TRY(vm.Host.StateDump());
  vm.Host.Logger().Info("state-dumping is not supported, but have state", "path", path, "accounts",
                        allocs.Accounts.size());
  return {};
}

constexpr bool kOnce = false;
constexpr bool kUntilStopped = true;

/// `addresses` are the sender and, if there are two, the origin.
template <bool Repeat, class... Addresses>
Status StartPrank(Cheats& vm, Addresses... addresses) {
  // The addresses fill the fields of `Prank` in order, so `Sender` and `Origin` must stay its
  // first two. With one address the origin stays unset.
  Prank prank{addresses...};
  prank.Repeat = Repeat;
  return vm.Host.Calls().Prank(prank);
}

template <bool Repeat, class... Sender>
Status StartBroadcast(Cheats& vm, Sender... sender) {
  // Without an argument the braces leave `Sender` empty; with one they set it.
  return vm.Host.Calls().Prank({.Sender{sender...}, .Repeat = Repeat, .Broadcast = true});
}

std::tuple<U256, Address, Address> ReadCallers(Cheats& vm) {
  const CallStack& calls = vm.Host.Calls();
  return {static_cast<uint64_t>(calls.CallerMode()), calls.MsgSender(), vm.Host.TxOrigin()};
}

}  // namespace

// Rows that share a name, such as the two of "Prank", must differ in their parameter types, since
// `Operations` builds their suffixes from these.
Table Chain() {
  return {
      {"Warp", [](Cheats& vm, const U256& time) { Block(vm).Time = time.Uint64(); }},
      {"Roll", [](Cheats& vm, const BigInt& number) { Block(vm).BlockNumber = number; }},
      {"Fee", [](Cheats& vm, const BigInt& fee) { Block(vm).BaseFee = fee; }},
      {"Prevrandao", [](Cheats& vm, const Hash& random) { Block(vm).Random = random; }},
      {"Coinbase", [](Cheats& vm, const Address& miner) { Block(vm).Coinbase = miner; }},
      {"GetBlockTimestamp", [](Cheats& vm) { return BigInt(Block(vm).Time); }},
      {"GetBlockNumber", [](Cheats& vm) { return Block(vm).BlockNumber; }},
      {"ChainId", [](Cheats& vm, const BigInt& id) { vm.Host.SetChainID(id); }},
      {"TxGasPrice",
       [](Cheats& vm, const BigInt& price) { vm.Host.EVM().TxContext.GasPrice = price; }},

      {"Store", [](Cheats& vm, const Address& at, const Hash& slot,
                   const Hash& value) { vm.Host.State().SetState(at, slot, value); }},
      {"Load", [](Cheats& vm, const Address& at,
                  const Hash& slot) { return vm.Host.State().GetState(at, slot); }},
      {"Etch",
       [](Cheats& vm, const Address& at, ByteView code) { vm.Host.State().SetCode(at, code); }},
      {"Deal", Deal},
      {"SetNonce",
       [](Cheats& vm, const Address& at, uint64_t nonce) { vm.Host.SetNonce(at, nonce); }},
      {"GetNonce", [](Cheats& vm, const Address& at) { return vm.Host.GetNonce(at); }},
      {"ResetNonce", ResetNonce},
      {"DumpState", DumpState},

      {"Prank", StartPrank<kOnce, Address>},
      {"Prank", StartPrank<kOnce, Address, Address>},
      {"StartPrank", StartPrank<kUntilStopped, Address>},
      {"StartPrank", StartPrank<kUntilStopped, Address, Address>},
      {"StopPrank", [](Cheats& vm) { return vm.Host.Calls().StopPrank(/*broadcast=*/false); }},
      {"Broadcast", StartBroadcast<kOnce>},
      {"Broadcast", StartBroadcast<kOnce, Address>},
      {"StartBroadcast", StartBroadcast<kUntilStopped>},
      {"StartBroadcast", StartBroadcast<kUntilStopped, Address>},
      {"StopBroadcast", [](Cheats& vm) { return vm.Host.Calls().StopPrank(/*broadcast=*/true); }},
      {"ReadCallers", ReadCallers},
  };
}

}  // namespace cv::script::cheatcodes
