#include "deployer/l1_evm.h"

#include "net/rpc/client.h"
#include "net/rpc/errors.h"
#include "support/answering_node.h"
#include "support/matchers.h"
#include "support/peer.h"

namespace cv::deployer {
namespace {

/// A node whose simulation builds no transaction without a recipient, as some refuse one, and
/// runs each call of the other form as using `used` gas.
class CallsOnlyNode final : public test::AnsweringNode {
 public:
  explicit CallsOnlyNode(uint64_t used) : used_(used) {}

 private:
  Result<json::Value> Answer(const rpc::Message& message) override {
    if (message.Method != "eth_simulateV1") {
      return Errorf("unexpected {}", message.Method);
    }
    std::string blocks;
    for (const json::Value block : (*message.Params).At(0)["blockStateCalls"].Elements()) {
      const json::Value call = block["calls"].At(0);
      if (const std::optional<json::Value> to = call.Find("to"); !to || to->IsNull()) {
        return rpc::CodedError(rpc::kInvalidParams, "missing keys: [to]");
      }
      blocks +=
          fmt::format(R"({}{{"calls":[{{"status":"0x1","gasUsed":"{:#x}","returnData":"0x"}}]}})",
                      blocks.empty() ? "" : ",", used_);
    }
    return test::JSON("[" + blocks + "]");
  }

  uint64_t used_;
};

// A plain creation runs as a call of code at the sender's address, which uses a little more than
// the creation. Where that is more than the plan gives the creation, the plan raises it to L1's
// figure, padded within what the node takes; past what the node takes, it refuses it with the
// figures.
TEST(PlanOnL1, RaisesACreationThatRanAsACallWithMoreThanItsGas) {
  constexpr uint64_t kPlanned = 100'000;
  const struct {
    uint64_t Used;
    uint64_t Most;
    std::optional<uint64_t> Raised;  ///< Absent where the plan's gas stands.
    std::string Refusal;             ///< Where it is refused.
  } cases[] = {
      {99'000, 30'000'000, std::nullopt, ""},
      {101'000, 30'000'000, 202'000, ""},
      {101'000, 150'000, 150'000, ""},
      {101'000, 100'500, std::nullopt,
       "needs 101000 gas on L1 (it uses 101000 there), but the node "
       "takes at most 100500 for one"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Used);
    const auto node = std::make_shared<CallsOnlyNode>(test.Used);
    eth::Client l1(Must(rpc::Client::Dial(
        Context(), [node](const Context&) { return Result<std::shared_ptr<rpc::Codec>>(node); })));
    const PlannedTx creation = {.Stage = "deploy-tessaran", .Data = {0x00}, .GasLimit = kPlanned};
    const Result<PlanOnL1> plan =
        RunPlanOnL1(Context(), l1, Address(), std::span(&creation, 1),
                    {.Ceiling = {.Block = test.Most}, .Balance = BigInt(1)});
    if (!test.Refusal.empty()) {
      EXPECT_THAT(plan, FailsWith(HasSubstr(test.Refusal)));
      continue;
    }
    ASSERT_OK(plan);
    EXPECT_EQ(plan->Txs.at(0).GasLimit, test.Raised);
  }
}

}  // namespace
}  // namespace cv::deployer
