#include "deployer/script_host.h"

namespace cv::deployer {

Result<std::unique_ptr<script::Host>> DefaultScriptHost(
    const Context& context, Broadcaster& broadcaster, const log::Logger& logger,
    const script::StatDirFs& artifacts, uint64_t starting_nonce, const Address& deployer) {
  const script::Context execution = {.Sender = deployer, .Origin = deployer};
  const script::HostOptions options = {
      .OnBroadcast = std::bind_front(&Broadcaster::Hook, &broadcaster),
      .IsolateBroadcasts = true,
      .UseCreate2Deployer = true,
      .Lifetime = context,
  };

  auto host =
      std::make_unique<script::Host>(logger, script::ArtifactsFS{artifacts}, execution, options);
  CV_TRY(host->EnableCheats(), "failed to enable cheats");
  host->SetNonce(deployer, starting_nonce);
  return host;
}

}  // namespace cv::deployer
