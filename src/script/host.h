#pragma once

#include <map>
#include <memory>

#include <absl/container/flat_hash_map.h>

#include "base/context.h"
#include "base/log/logger.h"
#include "chain/forge_allocs.h"
#include "script/addresses.h"
#include "script/bindings.h"
#include "script/call_stack.h"
#include "script/forge/artifacts_fs.h"
#include "script/forge/catalog.h"
#include "script/srcmap/source_map_fs.h"

namespace cv::evm {
class EVM;
class PrecompiledContract;
}  // namespace cv::evm

namespace cv::state {
class StateDB;
}

namespace cv::script {

/// The gas of every call and creation that the host starts.
inline constexpr uint64_t kHostGas = INT64_MAX;

/// The chain, block and transaction in which scripts run. `Context{}` is the default one.
struct Context {
  BigInt ChainID = 1337;
  Address Sender = DefaultSenderAddr;  ///< Carried for callers.
  Address Origin = DefaultSenderAddr;
  Address FeeRecipient;
  uint64_t GasLimit = kHostGas;
  uint64_t BlockNum = 0;
  uint64_t Timestamp = 0;
  Hash PrevRandao;
  std::vector<Hash> BlobHashes;
};

/// Gives the nonce with which the transaction of a broadcast goes to the chain, asked before the
/// broadcast runs, from what it is but for its gas and nonce; nothing for the sender's own count.
using BroadcastNonce = std::function<std::optional<uint64_t>(const Broadcast& pending)>;

struct HostOptions {
  BroadcastHook OnBroadcast = [](const Broadcast&) {};

  /// Sets the sender's nonce before each broadcast: a contract that it creates is then where the
  /// chain puts it.
  BroadcastNonce NonceOf;

  /// Starts each broadcast as a transaction of its own, so that its gas is what a chain charges.
  /// The frames around it can then no longer be undone.
  bool IsolateBroadcasts = false;

  /// Makes CREATE2 broadcasts come from `DeterministicDeployerAddress`.
  bool UseCreate2Deployer = false;

  /// Lets the call stack of a revert show source positions.
  std::optional<SourceMapFS> SourceMaps;

  /// Where the scripts' contracts go, as errors name it.
  std::string Chain = "the chain";

  /// Tells scripts the time. Its cancellation ends a running script, and fails all later calls.
  cv::Context Lifetime{};
};

/// Runs Forge scripts in an EVM under Cancun rules, on a state of its own in memory. For one thread
/// at a time.
class Host {
 public:
  Host(log::Logger logger, ArtifactsFS artifacts, const Context& context = {},
       HostOptions options = {});
  ~Host();

  /// Installs the cheatcodes at `VMAddr` and the console at `ConsoleAddr`.
  Status EnableCheats();

  const log::Logger& Logger() const { return logger_; }
  const ArtifactsFS& Artifacts() const { return artifacts_; }
  /// What the artifacts tell of code that reverts or is created elsewhere, as on L1.
  const std::shared_ptr<const Catalog>& Bundle() const { return bundle_; }
  const HostOptions& Options() const { return options_; }
  state::StateDB& State() const;
  evm::EVM& EVM() const;
  CallStack& Calls() { return calls_; }

  // Running code. Each call or creation is a transaction of its own.

  /// Leaves the sender's nonce as it is.
  evm::CallResult Call(const Address& from, const Address& to, ByteView input, uint64_t gas,
                       const U256& value);
  Result<Address> Create(const Address& from, ByteView init_code);

  /// Deploys an artifact from the transaction origin.
  Result<Address> LoadContract(const std::string& name, const std::string& contract);

  /// Calls `to` from whatever is then the transaction origin; a revert with data fails with its
  /// reason in words (`Bundle`). The host must outlive the result.
  CallBackendFn ScriptBackendFn(const Address& to);

  /// Starts the access list and the transient storage afresh, as a new transaction does.
  void Prelude(const Address& from, const std::optional<Address>& to);

  Address TxOrigin() const;
  void SetTxOrigin(const Address& origin);
  BigInt ChainID() const;
  void SetChainID(const BigInt& id);
  void EnforceMaxCodeSize(bool enforce);

  // The host's own precompiles, which come before those of the fork.

  /// Gives the account the code 0x00, so that Solidity agrees to call it. Null removes the
  /// precompile and wipes the account.
  void SetPrecompile(const Address& address, std::unique_ptr<evm::PrecompiledContract> contract);
  bool HasPrecompileOverride(const Address& address) const;

  // Accounts.

  uint64_t GetNonce(const Address& address) const;
  void SetNonce(const Address& address, uint64_t nonce);

  /// Reserves the next creation address of `ScriptDeployer`.
  Address NewScriptAddress();

  /// Clears code, nonce and balance, but not storage.
  void Wipe(const Address& address);

  /// Fails with "overflow", and leaves that account unwritten, for a balance beyond 256 bits.
  Status ImportAccount(const Address& address, const chain::Account& account);
  Status ImportState(const chain::ForgeAllocs& allocs);

  /// Commits the state and gives all its accounts, less the scripts and the host's own.
  Result<chain::ForgeAllocs> StateDump();

  // The environment that scripts read, which has nothing to do with that of the process.

  std::optional<std::string> GetEnvVar(const std::string& key) const;
  void SetEnvVar(const std::string& key, std::string value) { env_vars_[key] = std::move(value); }

  // Names and source positions, for the log.

  void Label(const Address& address, const std::string& label);
  std::optional<std::string> GetLabel(const Address& address) const;

  /// Loads the source map of the contract at `address`, if the host has source maps.
  void RememberArtifact(const Address& address, const Artifact& artifact,
                        const std::string& contract);

  /// Reads an artifact now, and remembers it for every address that later gets this label.
  Status RememberOnLabel(const std::string& label, const std::string& name,
                         const std::string& contract);

  void LogCallStack();

 private:
  struct Machine;

  /// Fails a finished call or creation for what the EVM could not know.
  void Conclude(evm::Outcome& outcome);

  Status RemoveOwnAccounts(chain::ForgeAllocs& allocs) const;
  void LogFrame(const CallFrame& frame);

  log::Logger logger_;
  ArtifactsFS artifacts_;
  std::shared_ptr<const Catalog> bundle_;
  HostOptions options_;
  CallStack calls_{*this};
  std::unique_ptr<Machine> machine_;
  absl::flat_hash_map<Address, std::unique_ptr<evm::PrecompiledContract>> precompiles_;
  std::map<std::string, std::string> env_vars_;
  absl::flat_hash_map<Address, std::string> labels_;
  std::multimap<std::string, std::function<void(const Address&)>> on_label_;
  std::map<Address, SourceMap> source_maps_;
};

}  // namespace cv::script
