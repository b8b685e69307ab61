#include "deployer/broadcaster/broadcaster.h"

namespace cv::deployer {
namespace {

/// The rehearsal of a broadcaster that sends nothing, which has nothing to tell.
class SilentRehearsal final : public Rehearsal {
 public:
  BroadcastReport Broadcast(const Context& /*context*/, const StageChecks& /*checks*/) override {
    return {};
  }
  bool Hook(script::Broadcast) override { return true; }
  Result<Rehearsed> Conclude(const Context&) override { return Rehearsed{}; }
};

}  // namespace

Result<std::unique_ptr<Rehearsal>> Broadcaster::Rehearse(const Context& /*context*/) {
  return std::make_unique<SilentRehearsal>();
}

}  // namespace cv::deployer
