/*
 * Carries out one deployment for a work directory. Apply checks the configuration, takes the lock,
 * reads intent and state, opens the L1, both artifact bundles and the script host, and hands them
 * all to ApplyPipeline. The intent's strategy decides whether the L1 is a live node or a genesis
 * one. The pipeline gets raw pointers into these locals, so they have to live until it returns.
 */
#include "deployer/apply.h"

#include "base/defer.h"
#include "deployer/artifacts/download.h"
#include "deployer/l1_access.h"
#include "deployer/pipeline/pipeline.h"
#include "deployer/script_host.h"
#include "deployer/signer.h"
#include "deployer/state/workdir.h"

namespace cv::deployer {
namespace {

Result<L1Access> OpenL1(const Context& context, const ApplyConfig& config,
                        const std::optional<crypto::PrivateKey>& key, const Intent& intent) {
  // Leaves before CheckLive, so this strategy needs neither a key nor an RPC address.
  if (!intent.DeploymentStrategy.IsLive()) {
    return GenesisL1Access();
  }
  CV_TRY(config.CheckLive(), "invalid config for apply");
  const L1Node node = CV_TRY(ConnectL1(context, config.L1RPCUrl));
  // The key is present here: CheckLive refused an empty one, and Check has parsed any other.
  return LiveL1Access(context, node, *key, intent.L1ChainIDBig(), *config.Logger);
}

// `key` is the name of the intent's field that has to hold the locator, not a signing key.
Result<Artifacts> OpenArtifacts(const Context& context, const ApplyConfig& config,
                                const std::optional<ArtifactsLocator>& locator,
                                std::string_view key) {
  return DownloadArtifacts(context, *CV_TRY(Require(locator, key)), LogProgress(*config.Logger),
                           config.Environment);
}

}  // namespace

Result<std::optional<crypto::PrivateKey>> ApplyConfig::Check() const {
  if (Workdir.empty()) {
    return Errorf("workdir must be specified");
  }
  // A missing key is no error yet, as the strategy isn't known before the intent is read. A
  // malformed one fails for every strategy.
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
    return MissingPrivateKey();
  }
  if (L1RPCUrl.empty()) {
    return MissingL1RPCUrl();
  }
  return {};
}

Status Apply(const Context& context, const ApplyConfig& config) {
  const std::optional<crypto::PrivateKey> key = CV_TRY(config.Check(), "invalid config for apply");
  const log::Logger& logger = *config.Logger;

  // A directory without an intent is no work directory, and gets no lock file: the intent that it
  // lacks is what the operator has to hear of. The intent is read again under the lock.
  CV_TRY(ReadIntent(config.Workdir), "failed to read intent");
  // Two runs would draw their own salts and send with the same nonces.
  const File lock = CV_TRY(LockWorkdir(config.Workdir));
  const Intent intent = CV_TRY(ReadIntent(config.Workdir), "failed to read intent");
  // Read only under the lock, so it includes what an earlier run wrote before it let go.
  State state = CV_TRY(ReadState(config.Workdir), "failed to read state");
  const L1Access l1 = CV_TRY(OpenL1(context, config, key, intent));
  Broadcaster& broadcaster = l1.Broadcaster();

  Artifacts l1_artifacts =
      CV_TRY(OpenArtifacts(context, config, intent.L1ContractsLocator, "l1ContractsLocator"),
             "failed to download L1 artifacts");
  // Runs before the destructor of the artifacts, which would drop a failure silently. It also
  // covers the early returns below, such as a failed L2 download.
  const Defer clean_l1([&] { CleanUp(l1_artifacts, logger, "failed to clean up L1 artifacts"); });
  Artifacts l2_artifacts =
      CV_TRY(OpenArtifacts(context, config, intent.L2ContractsLocator, "l2ContractsLocator"),
             "failed to download L2 artifacts");
  const Defer clean_l2([&] { CleanUp(l2_artifacts, logger, "failed to clean up L2 artifacts"); });

  // Declared after the bundles, so it is destroyed before their files are removed.
  const std::unique_ptr<script::Host> l1_host =
      CV_TRY(DefaultScriptHost(context, broadcaster, logger, l1_artifacts.FS(), l1.StartingNonce,
                               l1.Deployer),
             "failed to create L1 script host");
  // The bundle comes from the host, which didn't exist yet when OpenL1 made the live access.
  if (l1.Live) {
    l1.Live->KnowBundle(l1_host->Bundle());
  }

  const pipeline::Env env = {
      .Context = context,
      .StateWriter = WorkdirStateWriter(config.Workdir),
      .Artifacts = {l1_artifacts.FS(), l2_artifacts.FS()},
      .L1ScriptHost = *l1_host,
      .L1Client = l1.Client.get(),
      .Broadcaster = broadcaster,
      .Live = l1.Live.get(),
      .Deployer = l1.Deployer,
      .Logger = logger,
  };
  return ApplyPipeline(env, intent, state);
}

}  // namespace cv::deployer
