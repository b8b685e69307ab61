#include "base/base64.h"
#include "deployer/apply.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "e2e/live_runs.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

namespace cv::test {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::ContainsRegex;
using testing::Not;

struct Case {
  std::string Name;
  test::Fault Fault;
  std::string Failure;  ///< A pattern; empty if the run has to complete.
  uint64_t Mined = kOneChainTxs;
};

void PrintTo(const Case& test, std::ostream* out) { *out << test.Name; }

constexpr uint64_t kForGood = Fault::kForGood;
constexpr const char* kSend = "eth_sendRawTransaction";
constexpr const char* kReceipt = "eth_getTransactionReceipt";
constexpr const char* kBlock = "eth_getBlockByNumber";
constexpr const char* kTip = "eth_maxPriorityFeePerGas";

const Case kCases[] = {
    {"EveryReplyToASendIsLost", {Mishap::kLostReply, kSend, kProbeSends, kForGood}},
    {"SendsAreAnsweredWithGarbage", {Mishap::kGarbage, kSend, kProbeSends + 2, 10}},
    {"ASendIsRefusedByAGateway", {Mishap::kHTTPError, kSend, kProbeSends + 3}},
    {"TheManagerCallIsCutOff", {Mishap::kHangUp, kSend, kProbeSends + kOneChainTxs - 1}},
    {"ATransactionIsEvicted", {Mishap::kEviction, kSend, kProbeSends + 4}},
    {"TheManagerCallIsEvicted", {Mishap::kEviction, kSend, kProbeSends + kOneChainTxs - 1}},
    {"ReceiptsAreGarbageForAWhile", {Mishap::kGarbage, kReceipt, 0, 30}},
    {"PricesAreMissingForAWhile", {Mishap::kHTTPError, kTip, 5, 3}},

    {"TheNodeIsDown",
     {Mishap::kHTTPError, "eth_chainId", 0, kForGood},
     "^failed to get chain ID: 503 Service Unavailable",
     0},
    {"AGatewayQuotesTheRequest",
     {Mishap::kQuotesRequest, "eth_chainId", 0, kForGood},
     "^failed to get chain ID: 502 Bad Gateway: upstream failed for POST / HTTP/1.1\r\n.*"
     "Authorization: Basic \\*\\*\\*\r\n",
     0},
    {"TheNonceIsCutOff",
     {Mishap::kHangUp, "eth_getTransactionCount", 0, kForGood},
     "^failed to get starting nonce",
     0},
    // The first two are the init stage's look at the fork and at the first block.
    {"TheLatestBlockIsGarbageOnce", {Mishap::kGarbage, kBlock, /*Spared=*/2}},
    {"TheLatestBlockIsGarbage",
     {Mishap::kGarbage, kBlock, /*Spared=*/2, kForGood},
     "^error in pipeline stage apply: the deployment would fail, so nothing was sent: stage "
     "deploy-tessaran can't send what it broadcasts: failed to get latest block",
     0},
    // The plan prices its transactions once, before the first is sent.
    {"PricesGoMissingWithinAStage",
     {Mishap::kHTTPError, kTip, 1 + 3, kForGood},
     "deploy-tessaran: 5 errors occurred.*failed to create the tx.*not sent",
     3},
    {"NoSendOfAStageGetsThrough",
     {Mishap::kHangUp, kSend, kProbeSends + kTessaranTxs, kForGood},
     "deploy-implementations: 14 errors occurred.*failed to get tx into the mempool",
     kTessaranTxs},
    {"TheManagerCallNeverGetsThrough",
     {Mishap::kHTTPError, kSend, kProbeSends + kOneChainTxs - 1, kForGood},
     "failed to broadcast CV chain deployment: 1 error occurred",
     kOneChainTxs - 1},
    {"HeadersHashDifferently",
     {Mishap::kOtherHash, kBlock, 0, kForGood},
     "failed to get start block: .*block hash mismatch"},
};

using FaultyNode = testing::TestWithParam<Case>;

TEST_P(FaultyNode, MinesEveryTransactionOnceOrFailsWithATrueState) {
  const Case& test = GetParam();
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");

  FaultyProxy proxy(l1.HTTP(), test.Fault);
  const LogCapture log;
  const Status outcome = ApplyThrough(proxy, {.L1RPCUrl = "http://me:pa55word@" + proxy.Host(),
                                              .Workdir = workdir.Name(),
                                              .PrivateKey = l1.Key(),
                                              .Logger = log.Logger()});
  EXPECT_TRUE(proxy.HasStruck());
  EXPECT_EQ(l1.Mined(), test.Mined);
  l1.ExpectTrue(workdir.State());
  EXPECT_EQ(workdir.State().AppliedIntent.has_value(), test.Failure.empty());
  EXPECT_THAT(
      log.Text() + testing::PrintToString(outcome),
      AllOf(Not(HasSubstr("pa55word")), Not(HasSubstr(base64::Encode(AsBytes("me:pa55word")))),
            Not(HasSubstr(l1.Key()))));
  if (test.Failure.empty()) {
    EXPECT_OK(outcome);
    return;
  }
  EXPECT_THAT(outcome, FailsWith(ContainsRegex(test.Failure)));

  // A sound node gets only what wasn't mined: the rerun takes up what the failed run signed.
  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

INSTANTIATE_TEST_SUITE_P(When, FaultyNode, testing::ValuesIn(kCases),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace cv::test
