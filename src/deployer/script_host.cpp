#include "deployer/script_host.h"

namespace cv::deployer {

Result<std::unique_ptr<script::Host>> DefaultScriptHost(
    const Context& context, Broadcaster& broadcaster, const log::Logger& logger,
    const script::StatDirFs& artifacts, uint64_t starting_nonce, const Address& deployer,
    std::string chain) {
  // The hook runs inside the host, which it must reach to undo a nonce.
  auto self = std::make_shared<script::Host*>(nullptr);
  const auto hook = [&broadcaster, self, deployer](script::Broadcast record) {
    const bool moves_nonce = record.Type != script::BroadcastType::kCreate;
    if (!broadcaster.Hook(std::move(record)) && moves_nonce && (*self)->GetNonce(deployer) > 0) {
      // No transaction takes this nonce, so the next record gets it, as it will on L1.
      (*self)->SetNonce(deployer, (*self)->GetNonce(deployer) - 1);
    }
  };

  const script::Context execution = {.Sender = deployer, .Origin = deployer};
  const script::HostOptions options = {
      .OnBroadcast = hook,
      .NonceOf =
          [&broadcaster](const script::Broadcast& pending) { return broadcaster.NonceOf(pending); },
      .IsolateBroadcasts = true,
      .UseCreate2Deployer = true,
      .Chain = std::move(chain),
      .Lifetime = context,
  };

  auto host =
      std::make_unique<script::Host>(logger, script::ArtifactsFS{artifacts}, execution, options);
  *self = host.get();
  CV_TRY(host->EnableCheats(), "failed to enable cheats");
  host->SetNonce(deployer, starting_nonce);
  return host;
}

}  // namespace cv::deployer
