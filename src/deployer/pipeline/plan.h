#pragma once

#include <span>

#include "deployer/pipeline/env.h"

// What a run will send, found before it sends anything.
namespace cv::deployer::pipeline {

using Operation = Status(const Env&, const Intent&, State&);

/// A stage as a plan runs it.
struct RehearsedStage {
  std::string Name;
  std::function<Operation> Apply;
};

/// Runs `operation` of the stage `name` with the L1 host's deployer at the nonce at which the
/// broadcaster begins the stage. A stage that sends nothing leaves the nonce as it was.
Status RunFromStageNonce(const Env& env, std::string_view name,
                         const std::function<Status()>& operation);

/// The live strategy's plan. Rehearses `stages` on a copy of `state`, in an L1 host of its own that
/// starts from the state's accounts, against a rehearsal of the broadcaster, so that nothing
/// reaches L1 and neither the host of `env` nor `state` change. Fails, naming the figures, unless
/// every stage succeeds, the node takes each transaction that they would send, the account can pay
/// for each in turn, and the documents of every chain can be built and are valid; a failure for
/// want of the node's answer says that the node could not be read, not that the deployment would
/// fail. Then logs the plan, and has the broadcaster follow it.
Status CheckPlan(const Env& env, std::span<const RehearsedStage> stages, const Intent& intent,
                 const State& state);

/// Fails where building what `inspect` would print of a chain would, or where that is invalid.
Status CheckDocuments(const Intent& intent, const State& state);

}  // namespace cv::deployer::pipeline
