/*
 * Runs one deployment script from checked configuration to JSON output. `CVCM` validates the
 * config, fetches the artifacts, connects to L1 and uses the node's chain ID to choose the
 * script's inputs. The script then runs in a local host wired to the L1 broadcaster, and its
 * output is written only after the broadcast succeeds. A failing step returns at once, so later
 * steps can rely on the earlier ones.
 */
#include "deployer/bootstrap.h"

#include "base/defer.h"
#include "base/documents.h"
#include "base/random.h"
#include "deployer/artifacts/download.h"
#include "deployer/l1_access.h"
#include "deployer/script_host.h"
#include "deployer/scripts/deploy_implementations.h"
#include "deployer/signer.h"
#include "deployer/standard.h"

namespace cv::deployer {
namespace {

/// All but the salt.
Result<scripts::DeployImplementationsInput> MakeInput(const CVCMConfig& config, uint64_t chain_id) {
  const TessaranProxies tessaran =
      CV_TRY(TessaranProxiesFor(chain_id, *config.Logger), "error getting tessaran config");
  const std::string_view versions =
      CV_TRY(StandardL1VersionsDataFor(chain_id), "error getting standard versions TOML");
  const Address owner = CV_TRY(ManagerOwnerAddrFor(chain_id), "error getting tessaran proxy admin");

  scripts::DeployImplementationsInput input = {
      .TessaranConfigProxy = tessaran.TessaranConfig,
      .ProtocolVersionsProxy = tessaran.ProtocolVersions,
      .CvcmProxyOwner = owner,
      .StandardVersionsToml = std::string(versions),
  };
  // `Release` is set only for a tag locator; any other kind leaves it at its default.
  if (config.ArtifactsLocator->IsTag()) {
    input.Release = config.ArtifactsLocator->Tag;
  }
  return input;
}

// Takes `input` by value: the salt goes into this copy, and the caller's stays without one.
Result<scripts::DeployImplementationsOutput> RunScript(script::Host& host,
                                                       scripts::DeployImplementationsInput input) {
  // The host knows nothing of L1, and the script insists on code at these two.
  const chain::Account stand_in = {.Code = {0x00}};
  // One byte makes the code size non-zero, and 0x00 is STOP, so a call there succeeds and returns
  // no data.
  CV_TRY(host.ImportAccount(input.TessaranConfigProxy, stand_in));
  CV_TRY(host.ImportAccount(input.ProtocolVersionsProxy, stand_in));

  // A CREATE2 address follows from deployer, salt and init code, so a fresh salt keeps a repeated
  // run off the addresses of the last.
  CV_TRY(SystemRandom(input.Salt), "failed to generate CREATE2 salt");
  return scripts::DeployImplementations(host, std::move(input))
      .map_error(Wrap("error deploying implementations"));
}

}  // namespace

Result<crypto::PrivateKey> CVCMConfig::Check() const {
  if (L1RPCUrl.empty()) {
    return MissingL1RPCUrl();
  }
  if (PrivateKey.empty()) {
    return MissingPrivateKey();
  }
  crypto::PrivateKey key = CV_TRY(ParsePrivateKey(PrivateKey));
  // `CVCM` and `MakeInput` dereference both optionals without testing them, and rely on these two
  // checks.
  if (!Logger) {
    return Errorf("logger must be specified");
  }
  if (!ArtifactsLocator) {
    return Errorf(
        "artifacts locator must be specified: give --artifacts-locator or set "
        "DEPLOYER_ARTIFACTS_LOCATOR");
  }
  return key;
}

Status CVCM(const Context& context, const CVCMConfig& config) {
  const crypto::PrivateKey key = CV_TRY(config.Check(), "invalid config for CVCM");
  const log::Logger& logger = *config.Logger;

  Artifacts artifacts = CV_TRY(
      DownloadArtifacts(context, *config.ArtifactsLocator, LogProgress(logger), config.Environment),
      "failed to download artifacts");
  // Declared before `host`, so it runs after the host that was given `artifacts.FS()` is
  // destroyed, on failing returns too.
  const Defer clean([&] { CleanUp(artifacts, logger, "failed to clean up artifacts"); });

  const L1Node node = CV_TRY(ConnectL1(context, config.L1RPCUrl));
  const scripts::DeployImplementationsInput input =
      CV_TRY(MakeInput(config, node.ChainID.Uint64()));
  const L1Access l1 = CV_TRY(LiveL1Access(context, node, key, node.ChainID, logger));
  const std::unique_ptr<script::Host> host =
      CV_TRY(DefaultScriptHost(context, l1.Broadcaster(), logger, artifacts.FS(), l1.StartingNonce,
                               l1.Deployer),
             "failed to create script host");
  l1.Live->KnowBundle(host->Bundle());

  logger.Info("deploying CVCM", "release", input.Release);
  const scripts::DeployImplementationsOutput output = CV_TRY(RunScript(*host, input));
  CV_TRY(l1.Live->Broadcast(context, StageChecks(context.GetClock())).Err, "failed to broadcast");
  logger.Info("deployed implementations");

  // If this write fails, the broadcast has already happened, and a rerun draws another salt.
  return WriteJSON(output, config.Output).map_error(Wrap("failed to write output"));
}

}  // namespace cv::deployer
