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
      return JSON(R"("0x60")");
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
  const script::StatDirFs artifacts(test::ForgeDir("devnet") / "forge-artifacts");
  const script::Artifact manager = Must(
      script::ArtifactsFS{artifacts}.ReadArtifact("CVContractsManager.sol", "CVContractsManager"));

  const eth::CallMsg call = {.From = BigToAddress(1), .To = BigToAddress(2), .Data = {1}};
  EXPECT_THAT(cvcm::FindDeployedEvent(context, l1, manager.ABI, call, BigInt(901)),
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

}  // namespace
}  // namespace cv::deployer
