#include "deployer/l1_evm.h"

#include "codec/abi/revert.h"
#include "crypto/contract_address.h"
#include "deployer/cvcm/manager_trial.h"
#include "net/rpc/client.h"
#include "net/rpc/errors.h"
#include "support/answering_node.h"
#include "support/matchers.h"
#include "support/peer.h"
#include "support/temp_dir.h"

// What the plan says where L1 refuses a transaction, or answers what can't be read.
namespace cv::deployer {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

constexpr Address kFrom = HexToAddress("0xf0");
constexpr Address kTarget = HexToAddress("0xca11");
constexpr uint64_t kMost = 30'000'000;

/// A node that gives each method the one answer that `Answers` holds for it: a result, or a
/// JSON-RPC error.
class RefusingNode final : public test::AnsweringNode {
 public:
  std::map<std::string, Result<json::Value>> Answers;

 private:
  Result<json::Value> Answer(const rpc::Message& message) override {
    const auto found = Answers.find(message.Method);
    return found != Answers.end() ? found->second : Result<json::Value>(Errorf("node down"));
  }
};

Error Refusal(int64_t code, std::string_view message, std::optional<Bytes> data = std::nullopt) {
  return ErrorFrom(rpc::JSONError{
      .Code = code,
      .Message = std::string(message),
      .Data = data ? std::optional(test::JSON(fmt::format(R"("0x{}")", Bytes2Hex(*data))))
                   : std::nullopt});
}

struct OnARefusingNode : testing::Test {
  std::shared_ptr<RefusingNode> Node = std::make_shared<RefusingNode>();
  eth::Client L1{Must(rpc::Client::Dial(Context(),
                                        [node = Node](const Context&) {
                                          return Result<std::shared_ptr<rpc::Codec>>(node);
                                        })),
                 eth::kOneTry};
  /// A bundle of one contract, whose creation code is 0x6080 and which declares one error.
  test::TempDir Dir;
  std::unique_ptr<script::Catalog> Bundle = [this] {
    std::filesystem::create_directory(Dir / "Expiring.sol");
    Must(WriteFile(Dir / "Expiring.sol" / "Expiring.json", R"({"abi": [{"type": "error",
        "name": "Expired", "inputs": [{"name": "deadline", "type": "uint256"},
        {"name": "now", "type": "uint256"}]}], "bytecode": {"object": "0x6080"}})"));
    return std::make_unique<script::Catalog>(script::ArtifactsFS{script::StatDirFs(Dir.Name())});
  }();
};

const Bytes kExpired =
    Concat(abi::SelectorOf("Expired(uint256,uint256)"), U256(100).Bytes32(), U256(130).Bytes32());

PlannedTx Creation(size_t size) {
  Bytes code(size);
  code[0] = 0x60;
  code[1] = 0x80;
  return {.Stage = "s", .Nonce = 3, .Data = code, .GasLimit = 100'000};
}

// An estimate that the node refuses names the transaction and what the node said; only a want of
// gas reads as one, init code over its limit is told with the figures, and a revert with its
// reason in the bundle's words.
TEST_F(OnARefusingNode, TellsWhyATrialOfATransactionFailed) {
  const std::string created =
      fmt::format("the transaction of stage s at nonce 3 (creates Expiring at {})",
                  crypto::CreateAddress(kFrom, 3));
  const std::string called =
      fmt::format("the transaction of stage s at nonce 3 (calls {})", kTarget);
  const PlannedTx call = {.Stage = "s", .Nonce = 3, .To = kTarget, .GasLimit = 100'000};
  const struct {
    std::string_view Name;
    PlannedTx Tx;
    Error Answer;
    std::string Message;
  } cases[] = {
      {"funds", call, Refusal(-32000, "insufficient funds for gas * price + value"),
       "the node refuses to estimate " + called + ": insufficient funds for gas * price + value"},
      {"gas", call, Refusal(-32000, "gas required exceeds allowance (30000000)"),
       "L1 can't run " + called + " with the 30000000 gas that the node takes for one"},
      {"init code", Creation(49153), Refusal(-32003, "max initcode size exceeded"),
       created + " can't run on L1: its init code has 49153 bytes, over the 49152 bytes that "
                 "EIP-3860 allows for one creation"},
      {"custom error", Creation(64), Refusal(3, "execution reverted", kExpired),
       created + " would revert on L1: revert: Expired(deadline: 100, now: 130)"},
  };
  for (const auto& [name, tx, answer, message] : cases) {
    SCOPED_TRACE(name);
    Node->Answers["eth_estimateGas"] = answer;
    EXPECT_THAT(
        TryOnL1(
            Context(), L1, kFrom, tx, kMost, [] { return Result<BigInt>(BigInt(0)); }, *Bundle),
        FailsWith(HasSubstr(message)));
  }
}

// A simulation whose answer tells neither success nor why a call failed is no revert of the plan;
// one that the node refuses for init code over its limit names the transaction with the figures.
TEST_F(OnARefusingNode, TellsAMalformedOrRefusedSimulationFromARevert) {
  const L1Terms terms = {.Ceiling = {.Block = kMost}, .Balance = BigInt(1)};
  const std::vector<PlannedTx> plan = {Creation(64)};
  const std::pair<std::string, std::string> answers[] = {
      {R"([{"calls": [{"returnData": "0x", "gasUsed": "0x5208"}]}])",
       "malformed answer: status 0, and no error"},
      {R"([{"calls": [{"returnData": "0x", "gasUsed": "0x5208", "status": "0x2"}]}])",
       "malformed answer: status 2, and no error"},
  };
  for (const auto& [answer, message] : answers) {
    SCOPED_TRACE(answer);
    Node->Answers["eth_simulateV1"] = test::JSON(answer);
    EXPECT_THAT(RunPlanOnL1(Context(), L1, kFrom, plan, terms, *Bundle),
                FailsWith(AllOf(HasSubstr("failed to run the transaction of stage s at nonce 3"),
                                HasSubstr(message), Not(HasSubstr("revert")))));
  }

  Node->Answers["eth_simulateV1"] = Refusal(-32003, "max initcode size exceeded");
  EXPECT_THAT(RunPlanOnL1(Context(), L1, kFrom, std::vector{Creation(49153)}, terms, *Bundle),
              FailsWith(HasSubstr("its init code has 49153 bytes, over the 49152 bytes that "
                                  "EIP-3860 allows")));
}

// The refusal of the manager's `deploy` tells its reason in the bundle's words, and the node's own
// where it gives no data.
TEST_F(OnARefusingNode, TellsWhyTheManagersDeployWouldFail) {
  EXPECT_THAT(Status(cvcm::WouldFail(Refusal(3, "execution reverted", kExpired), *Bundle)),
              FailsWith("the contracts manager's deploy would fail, so nothing was sent: revert: "
                        "Expired(deadline: 100, now: 130)"));
  EXPECT_THAT(Status(cvcm::WouldFail(Refusal(3, "execution reverted"), *Bundle)),
              FailsWith("the contracts manager's deploy would fail, so nothing was sent: "
                        "execution reverted"));
}

/// A node whose simulation builds no transaction without a recipient, as some refuse one, and
/// runs each call of the other form as using `used` gas.
class CallsOnlyNode final : public test::AnsweringNode {
 public:
  explicit CallsOnlyNode(uint64_t used) : used_(used) {}

  static constexpr uint64_t kStandInExtra = 2'000;

 private:
  Result<json::Value> Answer(const rpc::Message& message) override {
    if (message.Method == "eth_estimateGas") {
      // The creation itself uses a little less than the call that stands in for it.
      return test::JSON(fmt::format(R"("{:#x}")", used_ - kStandInExtra));
    }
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
// figures. At the first nonce, where the call has another origin, the figure is the node's
// estimate of the creation itself.
TEST(PlanOnL1, RaisesACreationThatRanAsACallWithMoreThanItsGas) {
  constexpr uint64_t kPlanned = 100'000;
  const struct {
    uint64_t Nonce;
    uint64_t Used;
    uint64_t Most;
    std::optional<uint64_t> Raised;  ///< Absent where the plan's gas stands.
    std::string Refusal;             ///< Where it is refused.
  } cases[] = {
      {1, 99'000, 30'000'000, std::nullopt, ""},
      {1, 101'000, 30'000'000, 202'000, ""},
      {1, 101'000, 150'000, 150'000, ""},
      {1, 101'000, 100'500, std::nullopt,
       "needs 101000 gas on L1 (it uses 101000 there), but the node "
       "takes at most 100500 for one"},
      {0, 101'000, 30'000'000, std::nullopt, ""},
      {0, 103'000, 30'000'000, 202'000, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(fmt::format("nonce {}, {} gas", test.Nonce, test.Used));
    const auto node = std::make_shared<CallsOnlyNode>(test.Used);
    eth::Client l1(Must(rpc::Client::Dial(
        Context(), [node](const Context&) { return Result<std::shared_ptr<rpc::Codec>>(node); })));
    const PlannedTx creation = {
        .Stage = "deploy-tessaran", .Nonce = test.Nonce, .Data = {0x00}, .GasLimit = kPlanned};
    const Result<PlanOnL1> plan =
        RunPlanOnL1(Context(), l1, Address(), std::span(&creation, 1),
                    {.Ceiling = {.Block = test.Most}, .Balance = BigInt(1)}, script::Catalog());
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
