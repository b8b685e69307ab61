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
    // A connection reset, as a node under load may give: the request failed, and is made again.
    {"ReadsOfReceiptsAreReset", {Mishap::kReset, kReceipt, 0, 3}},
    {"ASendIsReset", {Mishap::kReset, kSend, kProbeSends + 3}},
    {"PricesAreMissingForAWhile", {Mishap::kHTTPError, kTip, 2, 3}},
    {"EachReceiptIsGivenOnce", {Mishap::kReceiptOnce, std::string(kEveryMethod), 0, kForGood}},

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
     "^error in pipeline stage apply: the node could not be read, so nothing was sent: stage "
     "deploy-tessaran can't send what it broadcasts: failed to get latest block",
     0},
    // The first two are read before the plan, which reads the next.
    {"ThePlansNonceIsRefusedByAGateway",
     {Mishap::kHTTPError, "eth_getTransactionCount", /*Spared=*/2, kForGood},
     "^error in pipeline stage apply: the node could not be read, so nothing was sent: .*failed "
     "to get the nonce of .*: 503 Service Unavailable",
     0},
    // The plan prices its transactions once, before the first is sent.
    // A stage's new transactions are priced together, after the plan's and the first stage's.
    {"PricesGoMissingBeforeAStage",
     {Mishap::kHTTPError, kTip, 2, kForGood},
     "failed to price stage deploy-implementations, so nothing of it was sent: .*503 Service "
     "Unavailable",
     kTessaranTxs},
    {"NoSendOfAStageGetsThrough",
     {Mishap::kHangUp, kSend, kProbeSends + kTessaranTxs, kForGood},
     "deploy-implementations: 14 errors occurred.*failed to get tx into the mempool",
     kTessaranTxs},
    {"TheManagerCallNeverGetsThrough",
     {Mishap::kHTTPError, kSend, kProbeSends + kOneChainTxs - 1, kForGood},
     "failed to broadcast CV chain deployment: 1 error occurred",
     kOneChainTxs - 1},
    // The plan takes its start block as the stage does: a node whose headers don't hash to what
    // it reports is refused before anything is paid.
    {"HeadersHashDifferently",
     {Mishap::kOtherHash, kBlock, 0, kForGood},
     "failed to get start block: .*block hash mismatch",
     0},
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

// A run was killed while the manager's `deploy` waited in the pool, and L1 then mined it. The rerun
// asks a node that gives each receipt once, as an index that keeps only the newest transactions
// may: the receipt that it gave shows the deploy mined, so the recorded deploy is the chain, and
// the rerun finishes, sending nothing; it never says that the deploy would fail. So does it on a
// sound node, and either finds the chain where an undisturbed run puts it.
TEST(ReceiptGivenOnce, TakesUpTheRecordedDeployOfAKilledRun) {
  const LiveChain undisturbed;
  const Workdir reference;
  undisturbed.Init(reference, "901");
  reference.Output({"apply"}, undisturbed.Access());
  const deployer::State finished = reference.State();
  ASSERT_EQ(finished.Chains.size(), 1);

  const struct {
    std::string Name;
    test::Fault Fault;
  } cases[] = {
      {"each receipt given once", {Mishap::kReceiptOnce, std::string(kEveryMethod), 0, kForGood}},
      {"a sound node", {Mishap::kReceiptOnce, "eth_noSuchMethod", 0, kForGood}},
  };
  for (const auto& test : cases) {
    const LiveChain l1;
    const Workdir workdir;
    KillAndMine(l1, workdir, 2);
    ASSERT_EQ(l1.Mined(), kOneChainTxs) << test.Name;
    FaultyProxy proxy(l1.HTTP(), test.Fault);
    const LogCapture log;
    const Status run = ApplyThrough(proxy, l1, workdir, log);
    EXPECT_THAT(testing::PrintToString(run), Not(HasSubstr("would fail"))) << test.Name;
    EXPECT_OK(run) << test.Name;
    EXPECT_EQ(l1.Mined(), kOneChainTxs) << test.Name;
    EXPECT_EQ(l1.Reverted(), 0) << test.Name;
    const deployer::State state = workdir.State();
    ASSERT_EQ(state.Chains.size(), 1) << test.Name;
    EXPECT_EQ(static_cast<const deployer::ChainDeployment&>(state.Chains[0]),
              static_cast<const deployer::ChainDeployment&>(finished.Chains[0]))
        << test.Name;
    l1.ExpectTrue(state);
  }
}

// A rerun after a kill asks a replica that answers each look-up of a receipt with the answer to
// the one before it, as a cache that mixes up its requests may: a receipt of another transaction
// tells nothing of the one asked for, so the run never says that a transaction created a contract
// elsewhere than where it did; a sound node then gets only what wasn't mined.
TEST(LaggingReceipts, NeverTellOfAContractThatTheTransactionDidntCreate) {
  const LiveChain l1;
  const Workdir workdir;
  KillAndMine(l1, workdir, 1);
  FaultyProxy proxy(l1.HTTP(),
                    {.Mishap = Mishap::kLagging, .Method = kReceipt, .Times = kForGood, .Lag = 1});
  const LogCapture log;
  const Status run = ApplyThrough(proxy, l1, workdir, log);
  EXPECT_TRUE(proxy.HasStruck());
  EXPECT_THAT(
      testing::PrintToString(run),
      Not(ContainsRegex("created a contract at 0x[0-9a-fA-F]{40}, but the script expects")));
  EXPECT_EQ(l1.Reverted(), 0);

  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// The node answers a send without keeping it, and then gives one count from before the account's
// mined transactions: neither answer alone may end the run, which publishes the lost one again.
// How often the run reads the count while the stage waits depends on how its threads meet the
// clock, so each stale answer is placed by a moment that every run passes: the first and the
// second read after the lost send, and the first once the stage has sent all it sends, the lost
// one again among them.
TEST(LostSend, AndAStaleCountDontEndTheRun) {
  constexpr const char* kCount = "eth_getTransactionCount";
  constexpr uint64_t kLost = kProbeSends + 11;
  constexpr uint64_t kStageSent = kProbeSends + kTessaranTxs + kImplementationsTxs;
  const struct {
    std::string Name;
    uint64_t SentBefore;  ///< The stale count comes once the run has sent more than so many.
    uint64_t Spared;      ///< Of the counts read from then on.
  } cases[] = {
      {"the first count after the lost send", kLost, 0},
      {"the second count after the lost send", kLost, 1},
      {"the first count after the stage sent all, the lost one again", kStageSent, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    std::atomic<const FaultyProxy*> lost = nullptr;
    FaultyProxy count(l1.HTTP(), {.Mishap = Mishap::kLagging,
                                  .Method = kCount,
                                  .Spared = test.Spared,
                                  .When = [&](const std::string&) {
                                    const FaultyProxy* send = lost;
                                    return send != nullptr && send->Seen() > test.SentBefore;
                                  }});
    FaultyProxy send("http://" + count.Host(),
                     {.Mishap = Mishap::kEviction, .Method = kSend, .Spared = kLost});
    lost = &send;
    const LogCapture log;
    const Status run = ApplyThrough(send, l1, workdir, log);
    EXPECT_TRUE(send.HasStruck());
    EXPECT_TRUE(count.HasStruck());
    EXPECT_OK(run);
    EXPECT_EQ(l1.Mined(), kOneChainTxs);
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(workdir.State());
    testing::Test::RecordProperty(test.Name,
                                  fmt::format("{} mined, {} reverted", l1.Mined(), l1.Reverted()));
  }
}

// However far off, the wait is named as the node asked for it, and the run ends at once: at the
// first read, and where a stage's sends are asked to wait. The cases take turns on one chain: the
// first has the first stage mined before the next stage's sends are asked to wait, and those after
// it rerun the directory that the one before left. A rerun sends only what wasn't mined.
TEST(FarRetryAfter, EndsTheRunSayingWhatTheNodeAsked) {
  const std::string_view cases[][2] = {
      // Retry-After, as the message names it
      {"Mon, 01 Jan 2300 00:00:00 GMT", "until Mon, 01 Jan 2300 00:00:00 GMT"},
      {"Sat, 01 Jan 2400 00:00:00 GMT", "until Sat, 01 Jan 2400 00:00:00 GMT"},
      {"18446744073709551616", "18446744073709551616 seconds"},
      {"99999999999999999999999999999999", "99999999999999999999999999999999 seconds"},
  };
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  for (const auto& [asked, said] : cases) {
    SCOPED_TRACE(asked);
    const std::string refusal = fmt::format(
        "the node asked to wait {}, longer than the 5m0s that the tool waits for it: 429 Too Many "
        "Requests: slow down",
        said);
    const uint64_t mined = l1.Mined();
    const std::string before = Must(ReadFile(workdir / "state.json"));

    FaultyProxy first_read(l1.HTTP(), {.Mishap = Mishap::kRetryLater,
                                       .Method = "eth_chainId",
                                       .Times = kForGood,
                                       .RetryAfter = std::string(asked)});
    const auto started = std::chrono::steady_clock::now();
    const Outcome refused = workdir.Run({"apply"}, l1.Access("http://" + first_read.Host()));
    const Duration took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(refused.ExitStatus, 1);
    EXPECT_THAT(refused.Err, HasSubstr("failed to get chain ID: " + refusal));
    EXPECT_EQ(first_read.Seen(), 1) << "asked once, not again";
    EXPECT_LT(took, 10s);
    EXPECT_EQ(l1.Mined(), mined);
    EXPECT_EQ(Must(ReadFile(workdir / "state.json")), before);

    // The first stage is mined, by this run or by the first case's; each send of the next is
    // asked to wait.
    const uint64_t spared = kProbeSends + (mined == 0 ? kTessaranTxs : 0);
    FaultyProxy sends(l1.HTTP(), {.Mishap = Mishap::kRetryLater,
                                  .Method = kSend,
                                  .Spared = spared,
                                  .Times = kForGood,
                                  .RetryAfter = std::string(asked)});
    const LogCapture log;
    ManualClock clock;
    const TimePoint start = clock.Now();
    const Status run = ApplyThrough(clock, sends,
                                    {.L1RPCUrl = "http://" + sends.Host(),
                                     .Workdir = workdir.Name(),
                                     .PrivateKey = l1.Key(),
                                     .Logger = log.Logger()});
    const Duration clocked = clock.Now() - start;
    EXPECT_THAT(run, FailsWith(HasSubstr(refusal)));
    EXPECT_THAT(log.Text(), HasSubstr(refusal));
    EXPECT_LT(clocked, 10s) << "asked once, not again until the mempool's deadline";
    EXPECT_EQ(sends.Seen(), spared + 1);
    EXPECT_EQ(l1.Mined(), kTessaranTxs);
    EXPECT_EQ(l1.Reverted(), 0);
    l1.ExpectTrue(workdir.State());
    testing::Test::RecordProperty(
        std::string(asked),
        fmt::format("first read: exit {}, {} ms; sends: {} mined, {} reverted, {} s on the clock",
                    refused.ExitStatus, std::chrono::floor<std::chrono::milliseconds>(took).count(),
                    l1.Mined(), l1.Reverted(),
                    std::chrono::floor<std::chrono::seconds>(clocked).count()));
  }

  workdir.Output({"apply"}, l1.Access());
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

// A wait within the tool's bounds but past a send's own time ends that publication, not the
// transaction, which goes out again after the resubmission period.
TEST(FarRetryAfter, ShorterOnesDontEndASend) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  FaultyProxy sends(l1.HTTP(), {.Mishap = Mishap::kRetryLater,
                                .Method = kSend,
                                .Spared = kProbeSends + kTessaranTxs,
                                .RetryAfter = "120"});
  const LogCapture log;
  ManualClock clock;
  const Status run = ApplyThrough(clock, sends,
                                  {.L1RPCUrl = "http://" + sends.Host(),
                                   .Workdir = workdir.Name(),
                                   .PrivateKey = l1.Key(),
                                   .Logger = log.Logger()});
  EXPECT_OK(run);
  EXPECT_THAT(log.Text(),
              HasSubstr("the node asked to wait 120 seconds (2m0s), longer than the 10s "
                        "left before the deadline"));
  EXPECT_EQ(l1.Mined(), kOneChainTxs);
  EXPECT_EQ(l1.Reverted(), 0);
  l1.ExpectTrue(workdir.State());
}

}  // namespace
}  // namespace cv::test
