#include "deployer/pipeline/created_contracts.h"

#include "chain/hashes.h"
#include "deployer/pauses_pass_at_once.h"
#include "deployer/scripted_node.h"
#include "net/eth/client.h"
#include "state/state_db.h"
#include "support/log_capture.h"
#include "support/matchers.h"
#include "support/paths.h"

namespace cv::deployer::pipeline {
namespace {

using testing::AllOf;

struct Silent : Broadcaster {
  BroadcastReport Broadcast(const Context&, const StageChecks&) override { return {}; }
  bool Hook(script::Broadcast) override { return true; }
};

const Address kCreated = BigToAddress(0xc1);
const Address kMadeByCall = BigToAddress(0xc2);
const Hash kCreation = BigToHash(0xcc);

/// A stage that has paid for a creation of its own, and with `call` for a contract that a call of
/// it made, checked against a node that gives the answers of `code` in turn: the creation's
/// address is read first in each round. The scripts' run of the creation left code, unless
/// `codeless`.
struct PaidStage {
  PaidStage(std::deque<std::string> code, bool call, bool codeless = false) : Call(call) {
    if (!codeless) {
      Host.State().SetCode(kCreated, std::array<uint8_t, 1>{0x60});
    }
    const chain::Header head = {
        .UncleHash = chain::EmptyUncleHash, .TxHash = chain::EmptyTxsHash, .Number = BigInt(7)};
    Node->Script["eth_blockNumber"] = {R"("0x7")"};
    Node->Script["eth_getBlockByNumber"] = {Must(json::Marshal(head))};
    Node->Script["eth_getCode"] = std::move(code);
  }

  Status Check() {
    const BroadcastResult created = {
        .Broadcast = {.To = kCreated, .Type = script::BroadcastType::kCreate},
        .TxHash = kCreation,
        .Receipt = chain::Receipt{.Status = chain::ReceiptStatusSuccessful,
                                  .ContractAddress = kCreated,
                                  .BlockNumber = BigInt(7)}};
    const CreatedContract made[] = {{.Name = "systemConfigProxyAddress", .Address = kMadeByCall}};
    return ExpectBroadcastOnL1(env, {.Results = std::span(&created, 1),
                                     .MadeByCalls = Call ? std::span<const CreatedContract>(made)
                                                         : std::span<const CreatedContract>()});
  }

  const bool Call;
  std::shared_ptr<ScriptedNode> Node = std::make_shared<ScriptedNode>();
  eth::Client L1{Must(rpc::Client::Dial(Context(), [node = Node](const Context&) {
    return Result<std::shared_ptr<rpc::Codec>>(node);
  }))};
  PausesPassAtOnce Clock;
  test::LogCapture Log;
  Silent Sender;
  script::StatDirFs Artifacts{test::ForgeDir("deployer_project") / "forge-artifacts"};
  script::Host Host{log::Logger(), {Artifacts}};
  Env env = {.Context = Context(Clock),
             .Checks = StageChecks(Clock),
             .Artifacts = {Artifacts, Artifacts},
             .L1ScriptHost = Host,
             .L1Client = &L1,
             .Broadcaster = Sender,
             .Logger = Log.Logger()};
};

// After a stage has paid, only L1 contradicting its receipts again and again fails the stage, and
// the refusal names the contract; a few empty answers, or a node that can't be read, leave it
// standing. A creation whose constructor returned no code in the scripts' run is what the stage
// made, and L1 holding none there is no fault.
TEST(CreatedContracts, FailAPaidStageOnlyWhereL1AgreesThatACreationLacksCode) {
  const struct {
    std::deque<std::string> Code;
    bool Codeless;
    std::string Refusal;
  } cases[] = {
      {{R"("0x")", R"("0x")", R"("0x")", R"("0x60")"}, false, ""},
      {{R"("0x")", "error", R"("0x")"}, false, ""},
      {{R"("0x")"},
       false,
       fmt::format("the contract of transaction {} at {} that the stage created has no code on L1",
                   kCreation, kCreated)},
      {{R"("0x")"}, true, ""},
  };
  for (const auto& [code, codeless, refusal] : cases) {
    PaidStage stage(code, false, codeless);
    if (refusal.empty()) {
      EXPECT_OK(stage.Check()) << code.size() << codeless;
    } else {
      EXPECT_THAT(stage.Check(), FailsWith(refusal));
    }
  }

  PaidStage stage({R"("0x60")", R"("0x")"}, true);
  EXPECT_THAT(stage.Check(),
              FailsWith(HasSubstr(fmt::format("systemConfigProxyAddress at {}", kMadeByCall))));
}

}  // namespace
}  // namespace cv::deployer::pipeline
