/*
 * Runs SetStartBlockLiveStrategy for a chain whose state already records a start block, against a
 * node whose replies are scripted. Each case sets the replies to eth_getBlockByNumber, then checks
 * the stage's status, the recorded block, the number of requests and the time spent in pauses. The
 * last two would show any try or pause that the stage added to the reader's schedule.
 */
#include "chain/hashes.h"
#include "deployer/pauses_pass_at_once.h"
#include "deployer/pipeline/stages.h"
#include "deployer/scripted_node.h"
#include "net/eth/client.h"
#include "support/log_capture.h"
#include "support/matchers.h"
#include "support/paths.h"

namespace cv::deployer::pipeline {
namespace {

using namespace std::chrono_literals;

// Fills the sender's place in Env: whatever it is handed, it sends nothing and gives an empty
// report.
struct Silent : Broadcaster {
  BroadcastReport Broadcast(const Context&, const StageChecks&) override { return {}; }
  bool Hook(script::Broadcast) override { return true; }
};

std::string HeaderJSON(const chain::Header& header) { return Must(json::Marshal(header)); }

// A rerun asks whether L1 still holds the recorded start block on the reader's schedule alone:
// each try is one request, with the schedule's pauses between them and none of its own, and a
// node that gives no verdict through every try fails the stage, naming what it gave.
TEST(StartBlockStage, AsksAfterTheRecordedBlockOnTheReadersScheduleAlone) {
  const chain::Header recorded = {.UncleHash = chain::EmptyUncleHash,
                                  .TxHash = chain::EmptyTxsHash,
                                  .Number = BigInt(7),
                                  .Time = 1};
  const chain::Header later = {.UncleHash = chain::EmptyUncleHash,
                               .TxHash = chain::EmptyTxsHash,
                               .Number = BigInt(9),
                               .Time = 2};
  const struct {
    std::string Name;
    // Replies in the order that they are given. The last case has one for kReadAttempts reads, so
    // it counts on the node to give its last reply again.
    std::deque<std::string> Blocks;
    std::string Failure;  ///< Empty where the block is kept.
    int Reads;
    // The sums fit pauses that start at 500 ms and double: 0.5 + 1 = 1.5 s before a third try, and
    // 0.5 + 1 + 2 + 4 + 8 = 15.5 s before a sixth. No pause follows the last try.
    Duration Paused;
  } cases[] = {
      {"its block at once", {HeaderJSON(recorded)}, "", 1, 0s},
      {"two failed reads, then its block", {"error", "error", HeaderJSON(recorded)}, "", 3, 1500ms},
      {"a block of another number for good",
       {HeaderJSON(later)},
       "the L1 node gave no verdict on the recorded start block after 6 tries: the node answered "
       "a read of block 7 with block 9",
       kReadAttempts,
       15500ms},
  };
  for (const auto& test : cases) {
    const auto node = std::make_shared<ScriptedNode>();
    node->Script["eth_getBlockByNumber"] = test.Blocks;
    node->Script["eth_blockNumber"] = {R"("0x9")"};
    eth::Client l1{Must(rpc::Client::Dial(
        Context(), [node](const Context&) { return Result<std::shared_ptr<rpc::Codec>>(node); }))};
    // One clock serves both the context and the stage checks, so a pause taken through either one
    // counts in Elapsed.
    PausesPassAtOnce clock;
    const test::LogCapture log;
    Silent sender;
    script::StatDirFs artifacts{test::ForgeDir("deployer_project") / "forge-artifacts"};
    script::Host host{log::Logger(), {artifacts}};
    const Env env = {.Context = Context(clock),
                     .Checks = StageChecks(clock),
                     .Artifacts = {artifacts, artifacts},
                     .L1ScriptHost = host,
                     .L1Client = &l1,
                     .Broadcaster = sender,
                     .Logger = log.Logger()};
    const Hash id = BigToHash(901);
    State state;
    state.Chains.push_back({.ID = id, .StartBlock = recorded});

    const Status outcome = SetStartBlockLiveStrategy(env, Intent(), state, id);
    if (test.Failure.empty()) {
      EXPECT_OK(outcome) << test.Name;
    } else {
      EXPECT_THAT(outcome, FailsWith(HasSubstr(test.Failure))) << test.Name;
    }
    // Holds for the failing case too: block 9 must not take the place of the recorded block 7.
    EXPECT_TRUE(state.Chains.front().StartBlock == recorded) << test.Name;
    EXPECT_EQ(node->Asked["eth_getBlockByNumber"], test.Reads) << test.Name;
    EXPECT_EQ(clock.Elapsed(), test.Paused) << test.Name;
  }
}

}  // namespace
}  // namespace cv::deployer::pipeline
