/*
 * Builds an EVM on an in-memory state and runs calls and creations on it as separate transactions.
 * The constructor ties the call stack to the EVM through its configuration: the tracer hooks tell
 * the call stack what runs, and two overrides choose the caller and the precompile. `Call` and
 * `Create` go through `Prelude`, then the EVM, then `Conclude`, which replaces the outcome where
 * the call stack or the host's lifetime knows more than the EVM. The host's own precompiles live
 * in one map, which the EVM asks through a callback.
 */
#include "script/host.h"

#include "base/keccak.h"
#include "chain/hashes.h"
#include "chain/networks.h"
#include "evm/errors.h"
#include "evm/evm.h"
#include "evm/precompiles/sets.h"
#include "script/binder/precompile.h"
#include "script/cheatcodes/cheatcodes.h"
#include "script/console/console.h"
#include "state/database.h"
#include "state/state_db.h"
#include "storage/database.h"
#include "trie/triedb/database.h"

namespace cv::script {
namespace {

/// Solidity refuses to call an account without code.
constexpr std::array<uint8_t, 1> kPlaceholderCode = {evm::STOP};

// Both fork times are 0, so the rules already hold at the default block time of 0.
chain::ChainConfig CancunFromGenesis(const BigInt& chain_id) {
  chain::ChainConfig config = chain::MergedChainConfig(chain_id);
  config.ShanghaiTime = 0;
  config.CancunTime = 0;
  config.TerminalTotalDifficulty = 1;
  return config;
}

/// There is no chain, so every block has a made-up hash.
Hash BlockHash(uint64_t number) {
  // Only the number goes in, so a block has the same hash in every run and under every chain ID.
  Hash preimage;
  StoreBigEndian(preimage.data(), number);
  return Keccak256(preimage);
}

evm::BlockContext BlockOf(const Context& context) {
  return {
      .GetHash = BlockHash,
      .Coinbase = context.FeeRecipient,
      .GasLimit = context.GasLimit,
      .BlockNumber = context.BlockNum,
      .Time = context.Timestamp,
      .Random = context.PrevRandao,
  };
}

/// The beginning of the data in hex, for an error text.
std::string Excerpt(ByteView data) {
  // Counts bytes, not digits: 12 bytes of data show as 20 hex digits and "...", while 4 bytes show
  // whole as 8 digits.
  constexpr size_t kShown = 10;
  return data.size() > kShown ? Bytes2Hex(data.first(kShown)) + "..." : Bytes2Hex(data);
}

}  // namespace

/// The EVM, all that it stands on, and the records behind the two fixed precompiles.
struct Host::Machine {
  // The members are built in the order of their declaration, each from those above it, so that
  // order must stay. The stop callback comes last because it runs at once if the host's lifetime
  // has already ended, and then needs a finished EVM. It is also destroyed first, so no
  // cancellation can reach an EVM that is being torn down.
  Machine(Host& host, const Context& context, evm::Config config)
      : ChainConfig(CancunFromGenesis(context.ChainID)),
        EVM(BlockOf(context), {.Origin = context.Origin, .BlobHashes = context.BlobHashes}, State,
            ChainConfig, std::move(config)),
        Cheatcodes{host},
        Console(host.logger_, [&host] { return host.calls_.MsgSender(); }),
        CancelWithHost(host.options_.Lifetime.StopToken(), [this] { EVM.Cancel(); }) {}

  chain::ChainConfig ChainConfig;
  triedb::Database Tries{storage::NewMemoryDatabase(), {.Preimages = true}};
  state::Database Backend{Tries};
  state::StateDB State =
      Must<state::StateDB>(state::StateDB::New(chain::EmptyRootHash, Backend)
                               .map_error(Wrap("failed to create memory state db")));
  evm::EVM EVM;
  CheatCodesPrecompile Cheatcodes;
  ConsolePrecompile Console;
  std::stop_callback<std::function<void()>> CancelWithHost;
};

Host::Host(log::Logger logger, ArtifactsFS artifacts, const Context& context, HostOptions options)
    : logger_(std::move(logger)),
      artifacts_(std::move(artifacts)),
      bundle_(std::make_shared<const Catalog>(artifacts_)),
      options_(std::move(options)) {
  // The callbacks hold `this` and the tracer points into `calls_`, so the host has to stay at one
  // address while the machine lives. `calls_` is declared before `machine_` and thus outlives it.
  evm::Config config = {
      .Tracer = &calls_.Hooks(),
      // Only source positions need to hear of jumps.
      .SparseTracing = !options_.SourceMaps,
      .NoBaseFee = true,
      .PrecompileOverrides =
          [this](const chain::Rules&, const evm::PrecompiledContract* of_fork, const Address& at) {
            // Searched at each request, so a precompile set or removed later takes effect without
            // a new EVM. Where the host has none of its own, the fork's answer stands.
            const auto own = precompiles_.find(at);
            return own != precompiles_.end() ? own->second.get() : of_fork;
          },
      .CallerOverride = [this](const Address& caller) { return calls_.HandleCaller(caller); },
  };
  machine_ = std::make_unique<Machine>(*this, context, std::move(config));
}

Host::~Host() = default;

Status Host::EnableCheats() {
  // The precompile is made from an object inside the machine. `precompiles_` is declared after
  // `machine_`, and so is destroyed before it.
  auto cheatcodes =
      CV_TRY(NewPrecompile(machine_->Cheatcodes), "failed to init VM cheatcodes precompile");
  precompiles_[VMAddr] = std::move(cheatcodes);
  State().SetCode(VMAddr, kPlaceholderCode);

  auto console = CV_TRY(NewPrecompile(machine_->Console), "failed to init console precompile");
  precompiles_[ConsoleAddr] = std::move(console);
  return {};
}

state::StateDB& Host::State() const { return machine_->State; }
evm::EVM& Host::EVM() const { return machine_->EVM; }

void Host::Prelude(const Address& from, const std::optional<Address>& to) {
  const chain::Rules& rules = EVM().Rules();
  // A creation has no `to`, and passes nothing for it. The fee recipient is read from the EVM's
  // block context at this moment.
  Must(State().Prepare(rules, from, EVM().Context.Coinbase, to, evm::ActivePrecompiles(rules)));
}

evm::CallResult Host::Call(const Address& from, const Address& to, ByteView input, uint64_t gas,
                           const U256& value) {
  Prelude(from, to);
  evm::CallResult result = EVM().Call(from, to, input, gas, value);
  Conclude(result);
  return result;
}

Result<Address> Host::Create(const Address& from, ByteView init_code) {
  Prelude(from, std::nullopt);
  evm::CreateResult result = EVM().Create(from, init_code, kHostGas, 0);
  Conclude(result);

  if (!result.Status) {
    return Errorf("failed to create contract, return: {}, err: {}", Excerpt(result.Output),
                  result.Status.error());
  }
  return result.ContractAddress;
}

void Host::Conclude(evm::Outcome& outcome) {
  // The steps run from the weakest claim to the strongest, and a later one overwrites an earlier
  // one. A failure in the hooks replaces even a successful outcome.
  if (const Status hooks = calls_.TakeFailure(); !hooks) {
    outcome = hooks.error();
  }
  // Taken before the outcome is looked at, and used just for a revert without data. A revert that
  // carries data keeps it, since that data tells the reason.
  std::optional<Error> cause = calls_.TakeSilentRevertCause(options_.Chain);
  if (cause && outcome.FailedWith(evm::ErrExecutionReverted) && outcome.Output.empty()) {
    outcome = *std::move(cause);
  }
  // Init code over the limit ends its creator's frame for want of gas, which names no limit.
  if (const auto* init =
          outcome.Status ? nullptr : outcome.Status.error().As<evm::InitCodeSizeExceeded>()) {
    outcome = Errorf("a creation can't run: {} ({})", init->Told(), outcome.Status.error());
  }
  // A cancelled frame ends as if it had succeeded.
  if (EVM().Cancelled()) {
    // Stands last so that a cancellation wins over all that was found above.
    outcome = options_.Lifetime.Cause().error();
  }
}

Result<Address> Host::LoadContract(const std::string& name, const std::string& contract) {
  const Artifact artifact =
      CV_TRY(artifacts_.ReadArtifact(name, contract), "failed to load {} / {}", name, contract);
  // The deployment has to come before `RememberArtifact`, which compares the code now at the
  // address with that of the artifact.
  const Address address = CV_TRY(Create(TxOrigin(), artifact.Bytecode.Object));
  RememberArtifact(address, artifact, contract);
  return address;
}

CallBackendFn Host::ScriptBackendFn(const Address& to) {
  return [this, to](ByteView input) -> evm::Outcome {
    // The origin is read when the function is called, not when it is made, so a `SetTxOrigin` in
    // between counts.
    evm::CallResult result = Call(TxOrigin(), to, input, kHostGas, 0);
    if (result.FailedWith(evm::ErrExecutionReverted) && !result.Output.empty()) {
      // The new error carries `ErrExecutionReverted` along with the words. A revert without data
      // passes through as `Conclude` left it.
      result.Status = Error(bundle_->Reason(result.Output), {evm::ErrExecutionReverted});
    }
    return result;
  };
}

Address Host::TxOrigin() const { return EVM().TxContext.Origin; }
void Host::SetTxOrigin(const Address& origin) { EVM().TxContext.Origin = origin; }

BigInt Host::ChainID() const { return *machine_->ChainConfig.ChainID; }
void Host::SetChainID(const BigInt& id) { machine_->ChainConfig.ChainID = id; }

// The EVM's flag has the opposite sense: enforcing the limit clears it.
void Host::EnforceMaxCodeSize(bool enforce) { EVM().Config.NoMaxCodeSize = !enforce; }

void Host::SetPrecompile(const Address& address,
                         std::unique_ptr<evm::PrecompiledContract> contract) {
  if (contract) {
    logger_.Debug("adding precompile", "addr", address);
    // A precompile already at this address is replaced and destroyed.
    precompiles_[address] = std::move(contract);
    State().SetCode(address, kPlaceholderCode);
  } else {
    logger_.Debug("removing precompile", "addr", address);
    precompiles_.erase(address);
    Wipe(address);
  }
}

// `CallStack::OnEnter` relies on this to keep calls to the host's own precompiles out of pranks
// and broadcasts.
bool Host::HasPrecompileOverride(const Address& address) const {
  return precompiles_.contains(address);
}

// A key that was set to an empty string gives that string; only an unset key gives nothing.
std::optional<std::string> Host::GetEnvVar(const std::string& key) const {
  const auto found = env_vars_.find(key);
  return found != env_vars_.end() ? std::optional(found->second) : std::nullopt;
}

}  // namespace cv::script
