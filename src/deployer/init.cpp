#include "deployer/init.h"

#include "base/settings.h"
#include "deployer/dev_keys.h"
#include "deployer/state/workdir.h"

namespace cv::deployer {
namespace {

using devkeys::MnemonicDevKeys;

Result<TessaranRoles> DefaultTessaranRoles(const MnemonicDevKeys& keys, const BigInt& l1_id) {
  return TessaranRoles{
      .ProxyAdminOwner =
          CV_TRY(keys.Address(ChainOperatorKey(l1_id, devkeys::L1ProxyAdminOwnerRole))),
      .ProtocolVersionsOwner =
          CV_TRY(keys.Address(TessaranOperatorKey(l1_id, devkeys::TessaranProtocolVersionsOwner))),
      .Guardian =
          CV_TRY(keys.Address(TessaranOperatorKey(l1_id, devkeys::TessaranConfigGuardianKey))),
  };
}

Result<ChainRoles> DefaultChainRoles(const MnemonicDevKeys& keys, const BigInt& id) {
  const auto holder = [&](devkeys::ChainOperatorRole role) {
    return keys.Address(ChainOperatorKey(id, role));
  };
  return ChainRoles{
      .ProxyAdminOwner = CV_TRY(holder(devkeys::L2ProxyAdminOwnerRole)),
      .SystemConfigOwner = CV_TRY(holder(devkeys::SystemConfigOwner)),
      .GovernanceTokenOwner = CV_TRY(holder(devkeys::L2ProxyAdminOwnerRole)),
      .UnsafeBlockSigner = CV_TRY(holder(devkeys::SequencerP2PRole)),
      .Batcher = CV_TRY(holder(devkeys::BatcherRole)),
      .Proposer = CV_TRY(holder(devkeys::ProposerRole)),
      .Challenger = CV_TRY(holder(devkeys::ChallengerRole)),
  };
}

Result<Intent> DefaultIntent(const InitConfig& config, const Environment& environment) {
  Intent intent = {
      .DeploymentStrategy = config.DeploymentStrategy,
      .L1ChainID = config.L1ChainID,
      .FundDevAccounts = true,
      .L1ContractsLocator = DefaultL1ContractsLocator(),
      .L2ContractsLocator = DefaultL2ContractsLocator(),
  };

  const MnemonicDevKeys keys =
      CV_TRY(MnemonicDevKeys::New(settings::DevMnemonic(environment), environment),
             "failed to create dev keys");
  intent.TessaranRoles = CV_TRY(DefaultTessaranRoles(keys, intent.L1ChainIDBig()),
                                "no default roles for L1 chain ID {}", config.L1ChainID);

  for (const Hash& id : config.L2ChainIDs) {
    const ChainRoles roles =
        CV_TRY(DefaultChainRoles(keys, id.Big()), "no default roles for L2 chain ID {}", id.Big());
    intent.Chains.push_back(
        {.ID = id, .Eip1559Denominator = 50, .Eip1559Elasticity = 6, .Roles = roles});
  }
  return intent;
}

Status PrepareOutdir(const Path& outdir) {
  std::error_code failure;
  const std::filesystem::file_status status = std::filesystem::status(outdir, failure);
  if (failure == std::errc::no_such_file_or_directory) {
    return MakeDirectories(outdir).map_error(Wrap("failed to create outdir"));
  }
  if (failure) {
    return SystemError("stat " + outdir.native(), failure.value()).Wrap("failed to stat outdir");
  }
  return is_directory(status) ? Status() : Errorf("outdir is not a directory");
}

/// A state that records a deployment, or a transaction that was signed, may be the only account of
/// what it cost, so `init` replaces only one that records nothing, or none. A state that cannot be
/// read may record anything.
Status RefuseToReplaceARecord(const Path& outdir) {
  const Path file = (outdir / "state.json").lexically_normal();
  std::error_code failure;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, failure))) {
    return {};
  }
  const auto advice = "run init in another directory, or move the file away first";
  const Result<State> state = ReadState(outdir);
  if (!state) {
    return Errorf("{} cannot be read, so it may record a deployment ({}): {}", file.native(),
                  advice, state.error());
  }
  // A later version of the tool may record what this one reads as nothing.
  if (state->Version > kStateVersion || state->Version < 0) {
    return Errorf("{} is a state of version {}, which may record a deployment ({})", file.native(),
                  state->Version, advice);
  }
  const bool records = state->AppliedIntent || state->TessaranDeployment ||
                       state->ImplementationsDeployment || !state->Chains.empty();
  if (records) {
    return Errorf("{} records a deployment, which init would replace: {}", file.native(), advice);
  }
  // What a stopped run signed may wait in the node's pool, and the next run rests on that record.
  if (state->RecordsTransactions()) {
    return Errorf("{} records transactions that the deployer signed, which init would replace: {}",
                  file.native(), advice);
  }
  return {};
}

}  // namespace

Status InitConfig::Check() const {
  CV_TRY(DeploymentStrategy.Check());
  if (L1ChainID == 0) {
    return Errorf("l1ChainID must be specified");
  }
  if (Outdir.empty()) {
    return Errorf("outdir must be specified");
  }
  if (L2ChainIDs.empty()) {
    return Errorf("must specify at least one L2 chain ID");
  }
  return CheckChainsDiffer(L2ChainIDs);
}

Status Init(const InitConfig& config, const Environment& environment) {
  CV_TRY(config.Check(), "invalid config for init");
  const Intent intent = CV_TRY(DefaultIntent(config, environment));

  CV_TRY(PrepareOutdir(config.Outdir));
  const File lock = CV_TRY(LockWorkdir(config.Outdir));
  CV_TRY(RefuseToReplaceARecord(config.Outdir));
  CV_TRY(WriteIntent(config.Outdir, intent), "failed to write intent to file");
  CV_TRY(WriteState(config.Outdir, {.Version = kStateVersion}), "failed to write state to file");
  return {};
}

}  // namespace cv::deployer
