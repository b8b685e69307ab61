/*
 * Implements the cheatcodes for keys, labels, breakpoints, contract code and time, and lists them
 * in a table of names and functions. A name may stand there twice, with functions that take
 * different parameters. Wallets and contract code are cached in `Cheats`, so a repeated mnemonic
 * or an unchanged artifact need not be worked out again.
 */
#include "base/keccak.h"
#include "evm/errors.h"
#include "script/cheatcodes/cheatcodes.h"
#include "script/host.h"

namespace cv::script::cheatcodes {
namespace {

using Text = const std::string&;
using CompiledCode = Cheats::CompiledCode;
using std::chrono::milliseconds;

Result<Address> Addr(Cheats&, const U256& key) {
  const auto scalar = key.Bytes32();
  return crypto::PubkeyToAddress(
      CV_TRY(crypto::ToECDSA(key.IsZero() ? ByteView() : scalar)).Public());
}

Result<U256> DeriveKeyAt(Cheats& vm, Text mnemonic, Text path_prefix, uint32_t index) {
  // Wallets are found by the hash of the exact text, so a mnemonic with one more space is another
  // entry. A wallet is added only once it has been built, so a bad mnemonic leaves nothing behind.
  const Hash id = Keccak256(AsBytes(mnemonic));
  if (!vm.Wallets.Contains(id)) {
    vm.Wallets.Add(id, CV_TRY(accounts::HDWallet::NewFromMnemonic(mnemonic), "invalid mnemonic"));
  }

  // The index goes straight behind the prefix, which must bring its own last slash:
  // "m/44'/60'/0'/0/" and 5 give "m/44'/60'/0'/0/5".
  const std::string path = path_prefix + std::to_string(index);
  const crypto::PrivateKey key =
      CV_TRY(vm.Wallets.Get(id)->PrivateKey(path), "failed to derive key of path {}", path);
  return U256::FromBytes(crypto::FromECDSA(key));
}

Result<U256> DeriveKey(Cheats& vm, Text mnemonic, uint32_t index) {
  return DeriveKeyAt(vm, mnemonic, "m/44'/60'/0'/0/", index);
}

std::string GetLabel(Cheats& vm, const Address& address) {
  return vm.Host.GetLabel(address).value_or("unlabeled:" + address.Hex());
}

void Breakpoint(Cheats& vm, Text name) { vm.Host.Logger().Debug("breakpoint hit", "name", name); }

// Only a debug entry is written and no state is kept, so a breakpoint may be unset without having
// been set.
void SetBreakpoint(Cheats& vm, Text name, bool set) {
  vm.Host.Logger().Debug(set ? "breakpoint set" : "breakpoint unset", "name", name);
}

/// The locator is "File.sol:Name", or "Name" for "Name.sol:Name".
template <Bytes CompiledCode::* Which>
Result<Bytes> GetCode(Cheats& vm, Text locator) {
  const size_t colon = locator.find(':');
  const bool qualified = colon != std::string::npos;
  const std::string file = qualified ? locator.substr(0, colon) : locator + ".sol";
  const std::string contract = qualified ? locator.substr(colon + 1) : locator;

  const ArtifactsFS& artifacts = vm.Host.Artifacts();
  const std::string path = ArtifactPath(file, contract);
  // The file is examined before it is read. If it changes in between, the cache entry carries the
  // older version and the next call reads the file again. A failure here is not reported, since
  // `ReadArtifact` meets it too and tells the cause.
  const FileInfo version = artifacts.FS.Stat(path).value_or(FileInfo());

  std::shared_ptr<const CompiledCode> code = vm.Code.Get(path).value_or(nullptr);
  if (!code || code->Version != version) {
    Artifact artifact = CV_TRY(artifacts.ReadArtifact(file, contract));
    code = std::make_shared<CompiledCode>(CompiledCode{
        version, std::move(artifact.Bytecode.Object), std::move(artifact.DeployedBytecode.Object)});
    vm.Code.Add(path, code);
  }
  return (*code).*Which;
}

Status Sleep(Cheats& vm, const U256& time) {
  if (!time.IsUint64()) {
    return evm::ErrExecutionReverted;
  }
  // The cap is the longest time that `Duration` holds in whole milliseconds. Without it a huge
  // count that still fits 64 bits would overflow when converted.
  constexpr uint64_t kLongest = duration_cast<milliseconds>(Duration::max()).count();
  return vm.Host.Options().Lifetime.Sleep(milliseconds(std::min(time.Uint64(), kLongest)));
}

BigInt UnixTime(Cheats& vm) {
  const WallTime now = vm.Host.Options().Lifetime.GetClock().Wall();
  return duration_cast<milliseconds>(now.time_since_epoch()).count();
}

}  // namespace

// `RememberKey` is served by `Addr`, so it gives the address of the key and stores nothing.
Table Tools() {
  return {
      {"Addr", Addr},
      {"RememberKey", Addr},
      {"DeriveKey", DeriveKey},
      {"DeriveKey", DeriveKeyAt},

      {"Label", [](Cheats& vm, const Address& at, Text label) { vm.Host.Label(at, label); }},
      {"GetLabel", GetLabel},
      {"Breakpoint", Breakpoint},
      {"Breakpoint", SetBreakpoint},

      {"GetCode", GetCode<&CompiledCode::Creation>},
      {"GetDeployedCode", GetCode<&CompiledCode::Runtime>},
      {"ProjectRoot", [](Cheats&) { return std::string(); }},

      {"Sleep", Sleep},
      {"UnixTime", UnixTime},
  };
}

}  // namespace cv::script::cheatcodes
