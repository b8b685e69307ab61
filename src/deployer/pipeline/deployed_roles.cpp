#include "deployer/pipeline/deployed_roles.h"

#include "deployer/broadcaster/ledger.h"
#include "deployer/cvcm/manager_call.h"
#include "deployer/l1_reader.h"
#include "deployer/scripts/bundle_contracts.h"
#include "deployer/state/deploy_config.h"
#include "evm/evm.h"
#include "net/eth/client.h"
#include "script/forge/artifacts_fs.h"
#include "state/state_db.h"

namespace cv::deployer::pipeline {
namespace {

using scripts::DeployCVChainInput;

/// The roles that the manager's `deploy` hands to the chain's contracts, as the intent and the
/// call name them. The governance token's owner is only the L2 genesis's.
struct KeptRole {
  Address ChainRoles::* Intended;
  Address DeployCVChainInput::* Deployed;
};

constexpr KeptRole kKeptRoles[] = {
    {&ChainRoles::ProxyAdminOwner, &DeployCVChainInput::CvChainProxyAdminOwner},
    {&ChainRoles::SystemConfigOwner, &DeployCVChainInput::SystemConfigOwner},
    {&ChainRoles::UnsafeBlockSigner, &DeployCVChainInput::UnsafeBlockSigner},
    {&ChainRoles::Batcher, &DeployCVChainInput::Batcher},
    {&ChainRoles::Proposer, &DeployCVChainInput::Proposer},
    {&ChainRoles::Challenger, &DeployCVChainInput::Challenger},
};

/// The holders of the kept roles that L1 was given, the settings that its system config keeps,
/// and what tells.
struct DeployedRoles {
  ChainRoles Roles;
  std::optional<SystemConfigSettings> Settings;  ///< Absent where nothing tells.
  std::string Source;                            ///< Completes "the roles that ...".
};

}  // namespace

void SetKeptRoles(const ChainRoles& roles, DeployCVChainInput& input) {
  for (const KeptRole& role : kKeptRoles) {
    input.*role.Deployed = roles.*role.Intended;
  }
}

namespace {

DeployedRoles RolesOf(const DeployCVChainInput& input, const Hash& tx) {
  DeployedRoles deployed = {.Settings =
                                SystemConfigSettings{
                                    .GasLimit = input.GasLimit,
                                    .BaseFeeScalar = input.BasefeeScalar,
                                    .BlobBaseFeeScalar = input.BlobBaseFeeScalar,
                                },
                            .Source = fmt::format("transaction {} deployed it with", tx)};
  for (const KeptRole& role : kKeptRoles) {
    deployed.Roles.*role.Intended = input.*role.Deployed;
  }
  return deployed;
}

/// The settings of a chain's system config under the names that the deploy config gives them.
struct KeptSetting {
  std::string_view Name;
  uint64_t (*Of)(const SystemConfigSettings&);
};

constexpr KeptSetting kKeptSettings[] = {
    {"l2GenesisBlockGasLimit", [](const SystemConfigSettings& s) { return s.GasLimit; }},
};

/// A recorded call of the manager's `deploy`.
struct RecordedCall {
  BigInt ChainID;
  DeployedRoles Deployed;
};

/// What the record's calls of the manager's `deploy` handed it, as the interface of the L1
/// bundle's manager reads them. All versions of a call hand it the same, and a stage that ran again
/// was refused another call at a recorded nonce, so the calls for one chain agree unless the record
/// was edited; each is held to the intent all the same.
Result<std::vector<RecordedCall>> RecordedCalls(const abi::ABI& manager,
                                                std::span<const chain::Transaction> candidates) {
  std::vector<RecordedCall> calls;
  for (const chain::Transaction& tx : candidates) {
    const Hash hash = CV_TRY(tx.Hash());
    const std::optional<DeployCVChainInput> input = CV_TRY(
        cvcm::DeployInputOf(manager, tx.Data()), "failed to read recorded transaction {}", hash);
    if (input) {
      calls.push_back({input->L2ChainId, RolesOf(*input, hash)});
    }
  }
  return calls;
}

/// What the last complete run gave the chain, if it had it.
std::optional<DeployedRoles> AppliedRoles(const State& state, const Hash& chain_id) {
  if (!state.AppliedIntent) {
    return std::nullopt;
  }
  const Result<const ChainIntent*> applied = state.AppliedIntent->Chain(chain_id);
  if (!applied) {
    return std::nullopt;
  }
  const Result<SystemConfigSettings> settings =
      IntendedSystemConfig(*state.AppliedIntent, **applied);
  return DeployedRoles{
      .Roles = (*applied)->Roles,
      .Settings = settings ? std::optional<SystemConfigSettings>(*settings) : std::nullopt,
      .Source = "it was deployed with"};
}

/// The answer of `contract` to the getter without arguments `getter`, which must give at least
/// `words` words, in the host as it is; the call changes nothing there.
Result<Bytes> Get(script::Host& host, const Address& contract, std::string_view getter,
                  size_t words) {
  constexpr uint64_t kGas = 1'000'000;
  const Hash selector = Keccak256(AsBytes(getter));
  state::StateDB& world = host.State();
  host.Prelude(Address(), contract);
  const evm::Revision before = world.Snapshot();
  evm::CallResult answer =
      host.EVM().StaticCall(Address(), contract, ByteView(selector).first(4), kGas);
  CV_TRY(world.RevertToSnapshot(before));
  CV_TRY(answer.Status, "{} of {} failed", getter, contract.Hex());
  if (answer.Output.size() < words * 32) {
    return Errorf("{} of {} gave {} bytes, not {} words", getter, contract.Hex(),
                  answer.Output.size(), words);
  }
  return std::move(answer.Output);
}

/// Word `index` of `answer` as a number of at most 64 bits.
Result<uint64_t> NumberIn(ByteView answer, size_t index) {
  const BigInt word = BigInt::FromBytes(answer.subspan(index * 32, 32));
  if (!word.IsUint64()) {
    return Errorf("word {} of the answer, {}, is no number of 64 bits", index, word);
  }
  return word.Uint64();
}

/// Word `index` of `answer` as an address.
Result<Address> AddressIn(ByteView answer, size_t index) {
  const ByteView word = answer.subspan(index * 32, 32);
  if (std::ranges::any_of(word.first(32 - AddressLength), [](uint8_t b) { return b != 0; })) {
    return Errorf("word {} of the answer is no address", index);
  }
  return BytesToAddress(word.last(AddressLength));
}

/// The roles and the settings that the chain's contracts hold in the host, which holds the state's
/// L1 accounts, as the example bundle's contracts give them: its proxy admin's and system config's
/// `owner()`, the system config's `settings()` and the permissioned game's `proposer()` and
/// `challenger()`.
Result<DeployedRoles> RolesHeld(script::Host& host, const ChainState& chain) {
  const Address& config = chain.SystemConfigProxyAddress;
  const Address& game = chain.PermissionedDisputeGameAddress;
  const Bytes settings = CV_TRY(Get(host, config, "settings()", 5));
  const Bytes admin_owner = CV_TRY(Get(host, chain.ProxyAdminAddress, "owner()", 1));
  const Bytes config_owner = CV_TRY(Get(host, config, "owner()", 1));
  const Bytes proposer = CV_TRY(Get(host, game, "proposer()", 1));
  const Bytes challenger = CV_TRY(Get(host, game, "challenger()", 1));

  DeployedRoles held = {.Source = "its contracts in stateDump hold"};
  held.Roles.ProxyAdminOwner = CV_TRY(AddressIn(admin_owner, 0));
  held.Roles.SystemConfigOwner = CV_TRY(AddressIn(config_owner, 0));
  held.Roles.Batcher = CV_TRY(AddressIn(settings, 0));
  held.Roles.UnsafeBlockSigner = CV_TRY(AddressIn(settings, 1));
  held.Roles.Proposer = CV_TRY(AddressIn(proposer, 0));
  held.Roles.Challenger = CV_TRY(AddressIn(challenger, 0));
  const uint64_t base_fee_scalar = CV_TRY(NumberIn(settings, 2));
  const uint64_t blob_base_fee_scalar = CV_TRY(NumberIn(settings, 3));
  if (base_fee_scalar > UINT32_MAX || blob_base_fee_scalar > UINT32_MAX) {
    return Errorf("settings() of {} gave fee scalars of more than 32 bits", config.Hex());
  }
  held.Settings = SystemConfigSettings{
      .GasLimit = CV_TRY(NumberIn(settings, 4)),
      .BaseFeeScalar = static_cast<uint32_t>(base_fee_scalar),
      .BlobBaseFeeScalar = static_cast<uint32_t>(blob_base_fee_scalar),
  };
  return held;
}

Status CheckRoles(const Intent& intent, const ChainIntent& chain, const DeployedRoles& deployed) {
  Status unchanged;
  ForEachField<ChainRoles>([&](const auto& field) {
    const bool kept = std::ranges::any_of(kKeptRoles, [&](const KeptRole& role) {
      return &(deployed.Roles.*role.Intended) == &field.Of(deployed.Roles);
    });
    const Address& was = field.Of(deployed.Roles);
    const Address& is = field.Of(chain.Roles);
    if (unchanged && kept && was != is) {
      unchanged = Errorf("roles.{} of chain {} is immutable: was {}, is {}", field.JSONKey,
                         chain.ID.Big(), was, is);
    }
  });
  CV_TRY(unchanged, "the chain is on L1 with the roles that {}", deployed.Source);

  const Result<SystemConfigSettings> intended = IntendedSystemConfig(intent, chain);
  if (!intended || !deployed.Settings) {
    return {};
  }
  for (const KeptSetting& setting : kKeptSettings) {
    const uint64_t was = setting.Of(*deployed.Settings);
    const uint64_t is = setting.Of(*intended);
    if (was != is) {
      return Errorf(
          "the chain is on L1 with the system config that {}: {} of chain {}, which its system "
          "config keeps, is immutable: was {}, is {}",
          deployed.Source, setting.Name, chain.ID.Big(), was, is);
    }
  }
  return {};
}

}  // namespace

TransactionLookup NodeCopies(const Env& env) {
  return [&env](const RecordedTransaction& recorded) {
    return CopyOf(env.Context, *env.L1Client, env.Deployer, recorded.Nonce, recorded.Hash);
  };
}

Status CheckDeployedRolesUnchanged(const Env& env, const Intent& intent, const State& state,
                                   const Ledger* record, const TransactionLookup& lookup) {
  std::vector<const ChainIntent*> recorded;
  for (const ChainIntent& chain : intent.Chains) {
    if (state.Chain(chain.ID)) {
      recorded.push_back(&chain);
    }
  }
  if (recorded.empty()) {
    return {};
  }

  // The stages of the recorded versions don't tell: a state of an earlier version named none, and a
  // version at one of its nonces goes to the stage that signed it.
  const std::vector<chain::Transaction> candidates =
      record ? CV_TRY(record->Versions(lookup)) : std::vector<chain::Transaction>();
  Result<std::vector<RecordedCall>> calls = std::vector<RecordedCall>();
  if (!candidates.empty()) {
    const auto& [file, contract] = scripts::kContractsManager;
    const Result<script::Artifact> manager =
        script::ArtifactsFS{env.Artifacts.L1}.ReadArtifact(file, contract);
    // Without the manager's interface, the last complete run still tells.
    calls = manager ? CV_TRY(RecordedCalls(manager->ABI, candidates))
                    : Result<std::vector<RecordedCall>>(manager.error().Wrap(fmt::format(
                          "failed to read artifact {}, which reads the recorded deployments",
                          script::ArtifactPath(file, contract))));
  }

  for (const ChainIntent* chain : recorded) {
    std::vector<DeployedRoles> deployed;
    for (const RecordedCall& call : calls.value_or(std::vector<RecordedCall>())) {
      if (call.ChainID == chain->ID.Big()) {
        deployed.push_back(call.Deployed);
      }
    }
    // The genesis strategy's L1 is the dump, which tells even where the last complete run was of
    // an earlier version that let it apply other roles.
    std::string unread;
    if (deployed.empty() && !intent.DeploymentStrategy.IsLive()) {
      if (Result<DeployedRoles> held = RolesHeld(env.L1ScriptHost, **state.Chain(chain->ID))) {
        deployed.push_back(*std::move(held));
      } else {
        unread = held.error().String();
      }
    }
    if (deployed.empty()) {
      if (std::optional<DeployedRoles> applied = AppliedRoles(state, chain->ID)) {
        deployed.push_back(*std::move(applied));
      } else if (!calls) {
        return calls.error().Wrap(
            fmt::format("can't tell the roles that chain {} was deployed with", chain->ID.Big()));
      } else {
        constexpr std::string_view kUnrecorded =
            "the roles that the chain was deployed with are not recorded, so a change of them "
            "can't be refused";
        if (unread.empty()) {
          env.Logger.Warn(kUnrecorded, "id", chain->ID.Hex());
        } else {
          env.Logger.Warn(kUnrecorded, "id", chain->ID.Hex(), "contracts", unread);
        }
      }
    }
    for (const DeployedRoles& call : deployed) {
      CV_TRY(CheckRoles(intent, *chain, call));
    }
  }
  return {};
}

}  // namespace cv::deployer::pipeline
