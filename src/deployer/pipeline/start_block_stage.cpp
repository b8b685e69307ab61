#include "deployer/l1_reader.h"
#include "deployer/pipeline/stages.h"
#include "genesis/l1_genesis.h"
#include "net/eth/client.h"

namespace cv::deployer::pipeline {
namespace {

/// A chain whose contracts a start block must hold.
struct RecordedChain {
  Hash ID;
  Address SystemConfig;
};

/// What a start block must hold.
struct Deployment {
  /// Every chain of the state: each start block holds the contracts of all. The deployer's
  /// transactions are mined in the order of their nonces, so a block in which the last chain's
  /// system config has code comes after every transaction of the deployment, of earlier runs too.
  std::vector<RecordedChain> Chains;
  BigInt LastBlock;  ///< The highest in which a transaction of this run was mined.
};

/// One try for the start block: the node's head, if the node gives it again for its number, it
/// comes after every transaction of the run and every chain's system config has code in it. Each
/// read is one request; another try may find what this one lacks.
Result<chain::Header> StartBlockCandidate(const Context& context, eth::Client& client,
                                          const Deployment& deployment) {
  chain::Header head = CV_TRY(HeadAtOrAfter(context, client, deployment.LastBlock));
  for (const RecordedChain& chain : deployment.Chains) {
    const bool code = CV_TRY(ShowsCodeIn(context, client, chain.SystemConfig, head),
                             "failed to get code of the system config of chain {} in block {}",
                             chain.ID.Big(), head.Number);
    if (!code) {
      return Errorf(
          "the system config {} of chain {} has no code in block {}, the node's head: the node "
          "lags, or a reorganisation took out the chain's deployment (see \"When L1 reorganises\" "
          "in the README)",
          chain.SystemConfig.Hex(), chain.ID.Big(), head.Number);
    }
  }
  // Read back by its hash, and still the block at its number: a reorganisation while it was
  // checked may have taken it out.
  CV_TRY(ReadBack(context, client, head));
  return head;
}

/// Asks `attempt` on the reader's schedule, within the stage's bound, until it gives an answer.
/// `what` says what is awaited, `question` what is asked.
template <class T>
Result<T> Await(const Context& context, const log::Logger& logger, std::string_view what,
                std::string question, const std::function<Result<T>()>& attempt) {
  Asking asking(context, std::move(question), &logger);
  return asking.Read<T>(attempt).map_error([&](const Error& error) {
    // An interrupt, or the end of the bound, says why the stage stopped.
    return context.Err()
               ? Errorf("the L1 node gave no {} after {} tries: {}", what, asking.Tries(), error)
               : context.Cause().error();
  });
}

/// The first block of a development L1 that holds `dump` and begins at `time`, in seconds.
Result<chain::Header> L1DeveloperHeader(const chain::ForgeAllocs& dump, uint64_t time,
                                        const Clock& clock) {
  genesis::DeployConfig config;
  config.L1BlockTime = 12;
  config.L1GenesisBlockTimestamp = time;
  config.L1ChainID = 900;
  config.FundDevAccounts = true;

  const genesis::Genesis l1_genesis = CV_TRY(BuildL1DeveloperGenesis(config, dump, {}, clock));
  return CV_TRY(l1_genesis.ToBlock()).Header();
}

}  // namespace

Status SetStartBlockGenesisStrategy(const Env& env, const Intent&, State& state,
                                    const Hash& chain_id) {
  const log::Logger logger = env.Logger.With("stage", "set-start-block", "strategy", "genesis");
  logger.Info("setting start block", "id", chain_id.Hex());

  ChainState* chain = CV_TRY(state.Chain(chain_id), "failed to get chain state");
  const GzipData* dump = CV_TRY(Require(state.L1StateDump, "stateDump"));

  // A chain's documents stay as they are while its L1 holds what it held: the development L1 that
  // all chains start from keeps the time at which the first of them was given one, and its
  // accounts, to which no chain is added once one has a start block.
  const Clock& clock = env.Context.GetClock();
  const auto started = std::ranges::find_if(
      state.Chains, [](const ChainState& recorded) { return recorded.StartBlock.has_value(); });
  const uint64_t time =
      started != state.Chains.end()
          ? started->StartBlock->Time
          : std::chrono::floor<std::chrono::seconds>(clock.Wall()).time_since_epoch().count();
  chain->StartBlock =
      CV_TRY(L1DeveloperHeader(dump->Data(), time, clock), "failed to build L1 developer genesis");
  return {};
}

namespace {

/// Whether L1's chain still holds `recorded`, a chain's start block: a chain's documents, which
/// its nodes run from, stay as they are while it does.
Result<bool> HoldsRecordedStart(const Context& checks, const Env& env, const log::Logger& logger,
                                const Hash& chain_id, const chain::Header& recorded) {
  Result<bool> held = Await<bool>(
      checks, logger, "verdict on the recorded start block",
      fmt::format("whether the node's chain holds the recorded start block {}", recorded.Number),
      [&] { return HoldsBlock(checks, *env.L1Client, recorded); });
  // A chain that still ends before the block after every try, as one that was rolled back, no
  // longer holds it.
  if (!held) {
    const Result<uint64_t> head = !checks.Cause() ? Result<uint64_t>(checks.Cause().error())
                                                  : HeadNumber(checks, *env.L1Client);
    if (!head || *head >= recorded.Number) {
      return held.error().Wrap("failed to check the start block");
    }
    logger.Warn("the node's chain ends before the recorded start block", "id", chain_id.Hex(),
                "number", recorded.Number, "head", *head);
    held = false;
  }
  if (*held) {
    logger.Info("start block not needed, L1 still holds it", "id", chain_id.Hex(), "number",
                recorded.Number);
  } else {
    logger.Warn("the recorded start block is no longer in L1's chain; choosing another", "id",
                chain_id.Hex(), "number", recorded.Number);
  }
  return held;
}

/// Chooses the start block of `chain_id`: the first that holds the deployment of every chain of
/// `state`, and that L1's chain still holds once the start blocks of the other chains were read
/// again. One of theirs that left L1's chain gives way to it.
Status ChooseStartBlock(const Context& checks, const Env& env, const log::Logger& logger,
                        State& state, const Hash& chain_id) {
  Deployment deployment = {
      .LastBlock = env.Live->MinedUpTo(),
  };
  for (const ChainState& recorded : state.Chains) {
    deployment.Chains.push_back({recorded.ID, recorded.SystemConfigProxyAddress});
  }
  const auto held = [&](const chain::Header& block, const Hash& id) {
    return Await<bool>(checks, logger, "verdict on a start block",
                       fmt::format("whether the node's chain holds block {}, the start block of "
                                   "chain {}",
                                   block.Number, id.Big()),
                       [&] { return HoldsBlock(checks, *env.L1Client, block); })
        .map_error(Wrap(fmt::format("failed to check the start block of chain {}", id.Big())));
  };
  // The start blocks are set one after another, the last stages of a run: one that a
  // reorganisation took out since it was set, for another chain, gives way to this one, which
  // holds the contracts of every chain too. This one is read again last: a reorganisation may
  // have come after it was read back, and taken it out as well.
  constexpr int kRounds = 8;
  for (int round = 1;; ++round) {
    const chain::Header start =
        CV_TRY(Await<chain::Header>(
                   checks, logger, "block to start the chain from",
                   fmt::format("a head at or after block {} that holds the deployment",
                               deployment.LastBlock),
                   [&] { return StartBlockCandidate(checks, *env.L1Client, deployment); }),
               "failed to get start block");
    std::vector<ChainState*> gone;
    for (ChainState& other : state.Chains) {
      if (other.ID != chain_id && other.StartBlock && !CV_TRY(held(*other.StartBlock, other.ID))) {
        gone.push_back(&other);
      }
    }
    if (!CV_TRY(held(start, chain_id))) {
      if (round == kRounds) {
        return Errorf(
            "failed to get start block: L1's chain lost the chosen block {} in each of {} rounds",
            start.Number, kRounds);
      }
      logger.Warn(
          "the chosen start block left L1's chain with that of another chain; choosing "
          "another",
          "id", chain_id.Hex(), "number", start.Number);
      continue;
    }
    for (ChainState* other : gone) {
      logger.Warn("the start block of another chain left L1's chain; it starts from this one", "id",
                  other->ID.Hex(), "number", other->StartBlock->Number, "new", start.Number);
      other->StartBlock = start;
    }
    CV_TRY(state.Chain(chain_id))->StartBlock = start;
    return {};
  }
}

}  // namespace

Status SetStartBlockLiveStrategy(const Env& env, const Intent&, State& state,
                                 const Hash& chain_id) {
  const log::Logger logger = env.Logger.With("stage", "set-start-block", "strategy", "live");
  logger.Info("setting start block", "id", chain_id.Hex());

  const ChainState* chain = CV_TRY(state.Chain(chain_id), "failed to get chain state");

  // The reads ask again on the reader's schedule, within the bound of the stage's checks. The stage
  // sends nothing, so an interrupt ends them too.
  const Context checks = env.Context.WithDeadline(env.Checks.Context().Deadline());
  if (chain->StartBlock &&
      CV_TRY(HoldsRecordedStart(checks, env, logger, chain_id, *chain->StartBlock))) {
    return {};
  }
  return ChooseStartBlock(checks, env, logger, state, chain_id);
}

Status RehearseStartBlockLiveStrategy(const Env& env, const Intent&, State& state,
                                      const Hash& chain_id) {
  ChainState* chain = CV_TRY(state.Chain(chain_id), "failed to get chain state");
  // The stage takes a head whose header hashes to what the node reports: a node whose headers
  // don't is refused before anything is sent, not once every stage has paid.
  if (!chain->StartBlock) {
    chain->StartBlock =
        CV_TRY(VerifiedLatestHeader(env.Context, *env.L1Client), "failed to get start block");
  }
  return {};
}

}  // namespace cv::deployer::pipeline
