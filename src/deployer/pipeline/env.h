#pragma once

#include "base/random.h"
#include "deployer/broadcaster/keyed.h"
#include "deployer/stage_checks.h"
#include "deployer/state/workdir.h"
#include "script/host.h"

namespace cv::eth {
class Client;
}

namespace cv::deployer::pipeline {

class MadeAllocs;

struct ArtifactsBundle {
  script::StatDirFs L1;
  script::StatDirFs L2;
};

/// All that the stages of one run work with.
struct Env {
  cv::Context Context;
  /// The bound of the checks of the stage that runs; the pipeline makes one for each.
  StageChecks Checks = StageChecks(Clock::System());
  deployer::StateWriter StateWriter;
  ArtifactsBundle Artifacts;
  script::Host& L1ScriptHost;
  eth::Client* L1Client = nullptr;     ///< Null for the genesis strategy.
  deployer::Broadcaster& Broadcaster;  ///< Hears of the L1 host's broadcasts.
  /// The same broadcaster where it sends to L1 (or rehearses that): the live strategy's. Null for
  /// the genesis strategy.
  KeyedBroadcaster* Live = nullptr;
  /// The record of what the account signed for the work directory: the live broadcaster's, or the
  /// run's own where nothing is sent. The pipeline opens it with the state.
  const Ledger* Record = nullptr;
  Address Deployer;
  log::Logger Logger;
  RandomSource Random = SystemRandom;
  /// The chains' allocations that the run made so far, which a stage that would make the same
  /// again takes: the live strategy's, whose plan makes them first. Null where none are kept.
  MadeAllocs* Allocs = nullptr;
  /// Rehearses the stages that remain on a copy of the state, checks what they would send against
  /// the node and the account, and shows it; has the broadcaster follow it. Fails if the run
  /// can't go through. Null where the stages run without a plan: in a rehearsal, and in the
  /// genesis strategy, which sends nothing, and whose documents the pipeline checks once its stages
  /// ran, before it writes the state.
  std::function<Status(const State& state)> CheckPlan;
};

}  // namespace cv::deployer::pipeline
