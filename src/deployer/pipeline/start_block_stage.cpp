#include "deployer/l1_reader.h"
#include "deployer/pipeline/stages.h"
#include "genesis/l1_genesis.h"
#include "net/eth/client.h"

namespace cv::deployer::pipeline {
namespace {

using namespace std::chrono_literals;

/// How long a node may keep naming a head that lacks the deployment, as one behind a balancer
/// whose nodes lag does for a while, before the stage takes it to be stuck. As long as one request
/// may take.
constexpr Duration kPatience = 1min;
constexpr Duration kFirstPause = 1s;
constexpr Duration kLongestPause = 8s;

/// Why a head can't be the start block yet. Another answer of the node may change that.
struct NotYet {
  std::string Reason;

  std::string String() const { return Reason; }
};

template <class... Args>
Error NotYetError(fmt::format_string<const Args&...> text, const Args&... args) {
  return ErrorFrom(NotYet{fmt::format(text, args...)});
}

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

/// Why the reader gave no verdict, as a `NotYet` unless the context ended.
Error NotYetOr(const Context& context, const Error& error) {
  return !context.Cause() ? context.Cause().error() : NotYetError("{}", error.String());
}

/// The node's head, if the node gives it again for its number, it comes after every transaction
/// of the run and every chain's system config has code in it.
Result<chain::Header> StartBlockCandidate(const Context& context, eth::Client& client,
                                          const Deployment& deployment) {
  Result<chain::Header> head = HeadAtOrAfter(context, client, deployment.LastBlock);
  if (!head) {
    return NotYetOr(context, head.error());
  }
  for (const RecordedChain& chain : deployment.Chains) {
    const Result<bool> code = ShowsCodeIn(context, client, chain.SystemConfig, *head);
    if (!code) {
      return NotYetOr(context,
                      code.error().Wrap(fmt::format(
                          "failed to get code of the system config of chain {} in block {}",
                          chain.ID.Big(), head->Number)));
    }
    if (!*code) {
      return NotYetError(
          "the system config {} of chain {} has no code in block {}, the node's head: the node "
          "lags, or a reorganisation took out the chain's deployment (see \"When L1 reorganises\" "
          "in the README)",
          chain.SystemConfig.Hex(), chain.ID.Big(), head->Number);
    }
  }
  return head;
}

/// Whether the node's chain still holds `recorded` at its number. A node that fails to answer, or
/// answers for another number, as a replica that lags may, gives no verdict yet.
Result<bool> StillHeld(const Context& context, eth::Client& client, const chain::Header& recorded) {
  const Result<bool> held = HoldsBlock(context, client, recorded);
  if (!held) {
    return NotYetOr(context, held.error());
  }
  return *held;
}

/// Asks `attempt` until it gives an answer other than `NotYet`, for at most `kPatience`. `what`
/// says what is awaited.
template <class T>
Result<T> Await(const Context& context, const log::Logger& logger, std::string_view what,
                const std::function<Result<T>()>& attempt) {
  const Clock& clock = context.GetClock();
  const TimePoint give_up = clock.After(kPatience);
  for (Duration pause = kFirstPause;; pause = std::min(2 * pause, kLongestPause)) {
    Result<T> answer = attempt();
    if (answer || answer.error().template As<NotYet>() == nullptr) {
      return answer;
    }
    if (clock.Now() + pause > give_up) {
      return Errorf("the L1 node gave no {} for {}: {}", what, FormatDuration(kPatience),
                    answer.error());
    }
    logger.Warn(fmt::format("the L1 node gives no {} yet; asking again", what), "reason",
                answer.error().String(), "pause", FormatDuration(pause));
    if (!context.Sleep(pause)) {
      return context.Cause().error();
    }
  }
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

Status SetStartBlockLiveStrategy(const Env& env, const Intent&, State& state,
                                 const Hash& chain_id) {
  const log::Logger logger = env.Logger.With("stage", "set-start-block", "strategy", "live");
  logger.Info("setting start block", "id", chain_id.Hex());

  ChainState* chain = CV_TRY(state.Chain(chain_id), "failed to get chain state");

  // A chain's documents, which its nodes run from, stay as they are while L1 holds their block.
  if (const std::optional<chain::Header>& recorded = chain->StartBlock) {
    Result<bool> held =
        Await<bool>(env.Context, logger, "verdict on the recorded start block",
                    [&] { return StillHeld(env.Context, *env.L1Client, *recorded); });
    // A chain that still ends before the block after all that patience, as one that was rolled
    // back, no longer holds it.
    if (!held) {
      const Result<uint64_t> head = !env.Context.Cause()
                                        ? Result<uint64_t>(env.Context.Cause().error())
                                        : env.L1Client->BlockNumber(ForRequest(env.Context));
      if (!head || *head >= recorded->Number) {
        return held.error().Wrap("failed to check the start block");
      }
      logger.Warn("the node's chain ends before the recorded start block", "id", chain_id.Hex(),
                  "number", recorded->Number, "head", *head);
      held = false;
    }
    if (*held) {
      logger.Info("start block not needed, L1 still holds it", "id", chain_id.Hex(), "number",
                  recorded->Number);
      return {};
    }
    logger.Warn("the recorded start block is no longer in L1's chain; choosing another", "id",
                chain_id.Hex(), "number", recorded->Number);
  }

  Deployment deployment = {
      .LastBlock = env.Live->MinedUpTo(),
  };
  for (const ChainState& recorded : state.Chains) {
    deployment.Chains.push_back({recorded.ID, recorded.SystemConfigProxyAddress});
  }
  chain->StartBlock =
      CV_TRY(Await<chain::Header>(
                 env.Context, logger, "block to start the chain from",
                 [&] { return StartBlockCandidate(env.Context, *env.L1Client, deployment); }),
             "failed to get start block");
  return {};
}

Status RehearseStartBlockLiveStrategy(const Env& env, const Intent&, State& state,
                                      const Hash& chain_id) {
  ChainState* chain = CV_TRY(state.Chain(chain_id), "failed to get chain state");
  if (!chain->StartBlock) {
    chain->StartBlock = CV_TRY(env.L1Client->HeaderByNumber(ForRequest(env.Context), eth::kLatest),
                               "failed to get latest block");
  }
  return {};
}

}  // namespace cv::deployer::pipeline
