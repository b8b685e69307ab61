#include "deployer/cvcm/deployed_event.h"

#include "base/integers.h"
#include "deployer/scripted_node.h"
#include "net/eth/client.h"
#include "net/rpc/client.h"
#include "script/forge/artifacts_fs.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/paths.h"
#include "support/peer.h"

namespace cv::deployer {
namespace {

using test::JSON;

const Address kManager = BigToAddress(2);

/// The call whose event is looked for.
const eth::CallMsg kCall = {.From = BigToAddress(1), .To = kManager, .Data = {1}};

/// The contracts manager of the example bundle, whose event the search looks for.
script::Artifact ExampleManager() {
  const script::StatDirFs artifacts(test::ForgeDir("devnet") / "forge-artifacts");
  return Must(
      script::ArtifactsFS{artifacts}.ReadArtifact("CVContractsManager.sol", "CVContractsManager"));
}

/// A node of a billion blocks whose contracts manager has always been there, and has emitted
/// nothing. Each log query takes a second of the test's clock, and the first few are refused.
class EndlessNode final : public AnsweringNode {
 public:
  explicit EndlessNode(test::ManualClock& clock) : clock_(clock) {}

  static constexpr int kRefused = 3;

  /// The number of blocks of each log query.
  std::vector<uint64_t> Ranges;

 private:
  Result<json::Value> Answer(const rpc::Message& message) override {
    if (message.Method == "eth_blockNumber") {
      return JSON(R"("0x3b9aca00")");
    }
    if (message.Method == "eth_getCode") {
      // Only the manager has code, as the search's reads check.
      return JSON(HexToAddress(message.Params->At(0).Text()) == kManager ? R"("0x60")" : R"("0x")");
    }
    const json::Value query = message.Params->At(0);
    const auto block = [&](std::string_view key) { return ParseUint64(query[key].Text()).value(); };
    Ranges.push_back(block("toBlock") - block("fromBlock") + 1);
    clock_.Advance(std::chrono::seconds(1));
    if (Ranges.size() <= kRefused) {
      return Errorf("query exceeds the limit of this node");
    }
    return JSON("[]");
  }

  test::ManualClock& clock_;
};

TEST(DeployedEvent, SearchEndsAtItsBoundAndItsRangeGrowsBack) {
  test::ManualClock clock;
  const auto node = std::make_shared<EndlessNode>(clock);
  const Context context(clock);
  eth::Client l1(Must(rpc::Client::Dial(
      context, [&](const Context&) { return Result<std::shared_ptr<rpc::Codec>>(node); })));
  const script::Artifact manager = ExampleManager();
  EXPECT_THAT(cvcm::FindDeployedEvent(context, l1, manager.ABI, kCall, BigInt(901)),
              FailsWith(AllOf(HasSubstr("the search did not end within"),
                              HasSubstr("failed to get the manager's logs of blocks"),
                              HasSubstr("context deadline exceeded"))));

  // A refused range is asked for again after a few answers, and the range grows to its widest.
  const std::vector<uint64_t> start = {10'000, 5'000, 2'500, 1'250, 1'250, 1'250, 1'250,
                                       1'250,  1'250, 1'250, 1'250, 2'500, 5'000, 10'000};
  ASSERT_GT(node->Ranges.size(), start.size());
  EXPECT_EQ(std::vector(node->Ranges.begin(), node->Ranges.begin() + start.size()), start);
  EXPECT_EQ(node->Ranges.back(), cvcm::kMaxLogRange);
  EXPECT_LE(node->Ranges.size(), 301);
}

/// A node of a hundred blocks whose contracts manager got its code in block 40, and has emitted
/// nothing. Its first answer for block 50 is stale, from before the manager came.
class StaleOnceNode final : public AnsweringNode {
 public:
  static constexpr uint64_t kManagerSince = 40;

  std::vector<uint64_t> From;  ///< The first block of each log query.

 private:
  Result<json::Value> Answer(const rpc::Message& message) override {
    if (message.Method == "eth_blockNumber") {
      return JSON(R"("0x64")");
    }
    const auto number = [](const json::Value& text) { return ParseUint64(text.Text()).value(); };
    if (message.Method == "eth_getCode") {
      const uint64_t block = number(message.Params->At(1));
      const bool stale = block == 50 && !stale_given_;
      stale_given_ = stale_given_ || stale;
      const bool code = HexToAddress(message.Params->At(0).Text()) == kManager &&
                        block >= kManagerSince && !stale;
      return JSON(code ? R"("0x60")" : R"("0x")");
    }
    From.push_back(number(message.Params->At(0)["fromBlock"]));
    return JSON("[]");
  }

  bool stale_given_ = false;
};

// Where the manager got its code is found by answers that agree: one stale answer would have the
// search skip the blocks in which the manager may have deployed the chain.
TEST(DeployedEvent, SearchBeginsWhereTheManagerGotItsCodeDespiteAStaleAnswer) {
  test::ManualClock clock;
  const auto node = std::make_shared<StaleOnceNode>();
  const Context context(clock);
  eth::Client l1(Must(rpc::Client::Dial(
      context, [&](const Context&) { return Result<std::shared_ptr<rpc::Codec>>(node); })));
  const script::Artifact manager = ExampleManager();
  const cvcm::DeployedEvents events =
      Must(cvcm::FindDeployedEvent(context, l1, manager.ABI, kCall, BigInt(901)));
  EXPECT_FALSE(events.Ours.has_value());
  EXPECT_EQ(node->From, std::vector<uint64_t>{StaleOnceNode::kManagerSince});
}

}  // namespace
}  // namespace cv::deployer
