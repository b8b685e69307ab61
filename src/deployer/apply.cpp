#include "deployer/apply.h"

#include "base/defer.h"
#include "deployer/artifacts/download.h"
#include "deployer/pipeline/pipeline.h"
#include "deployer/script_host.h"
#include "deployer/signer.h"

namespace cv::deployer {
namespace {

/// Sends the L1 transactions of the genesis strategy. Nobody has its key.
constexpr Address kGenesisDeployer = HexToAddress("0x0100000000000000000000000000000000000000");

/// Who deploys on L1, and where the transactions go.
struct L1Access {
  std::unique_ptr<deployer::Broadcaster> Broadcaster;
  Address Deployer;
  uint64_t StartingNonce = 0;
};

Result<L1Access> OpenL1(const ApplyConfig& config, const Intent& intent) {
  if (!intent.DeploymentStrategy.IsLive()) {
    return L1Access{std::make_unique<DiscardBroadcaster>(), kGenesisDeployer};
  }
  CV_TRY(config.CheckLive(), "invalid config for apply");
  return Errorf("failed to connect to L1 RPC: this build has no L1 client");
}

Result<Artifacts> OpenArtifacts(const Context& context, const ApplyConfig& config,
                                const std::optional<ArtifactsLocator>& locator,
                                std::string_view key) {
  return DownloadArtifacts(context, *CV_TRY(Require(locator, key)), LogProgress(*config.Logger),
                           config.Environment);
}

void CleanUp(Artifacts& artifacts, const log::Logger& logger, std::string_view warning) {
  if (const Status removed = artifacts.Cleanup(); !removed) {
    logger.Warn(warning, "err", removed);
  }
}

}  // namespace

Result<std::optional<crypto::PrivateKey>> ApplyConfig::Check() const {
  if (Workdir.empty()) {
    return Errorf("workdir must be specified");
  }
  std::optional<crypto::PrivateKey> key;
  if (!PrivateKey.empty()) {
    key = CV_TRY(ParsePrivateKey(PrivateKey));
  }
  if (!Logger) {
    return Errorf("logger must be specified");
  }
  return key;
}

Status ApplyConfig::CheckLive() const {
  if (PrivateKey.empty()) {
    return Errorf("private key must be specified");
  }
  if (L1RPCUrl.empty()) {
    return Errorf("l1RPCUrl must be specified");
  }
  return {};
}

Status Apply(const Context& context, const ApplyConfig& config) {
  CV_TRY(config.Check(), "invalid config for apply");
  const log::Logger& logger = *config.Logger;

  const Intent intent = CV_TRY(ReadIntent(config.Workdir), "failed to read intent");
  State state = CV_TRY(ReadState(config.Workdir), "failed to read state");
  const L1Access l1 = CV_TRY(OpenL1(config, intent));

  Artifacts l1_artifacts =
      CV_TRY(OpenArtifacts(context, config, intent.L1ContractsLocator, "l1ContractsLocator"),
             "failed to download L1 artifacts");
  const Defer clean_l1([&] { CleanUp(l1_artifacts, logger, "failed to clean up L1 artifacts"); });
  Artifacts l2_artifacts =
      CV_TRY(OpenArtifacts(context, config, intent.L2ContractsLocator, "l2ContractsLocator"),
             "failed to download L2 artifacts");
  const Defer clean_l2([&] { CleanUp(l2_artifacts, logger, "failed to clean up L2 artifacts"); });

  const std::unique_ptr<script::Host> l1_host =
      CV_TRY(DefaultScriptHost(context, *l1.Broadcaster, logger, l1_artifacts.FS(),
                               l1.StartingNonce, l1.Deployer),
             "failed to create L1 script host");

  const pipeline::Env env = {
      .Context = context,
      .StateWriter = WorkdirStateWriter(config.Workdir),
      .Artifacts = {l1_artifacts.FS(), l2_artifacts.FS()},
      .L1ScriptHost = *l1_host,
      .Broadcaster = *l1.Broadcaster,
      .Deployer = l1.Deployer,
      .Logger = logger,
  };
  return ApplyPipeline(env, intent, state);
}

}  // namespace cv::deployer
