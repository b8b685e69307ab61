#include "deployer/l1_reader.h"

#include <deque>
#include <random>
#include <set>

#include "base/channel.h"
#include "chain/hashes.h"
#include "deployer/pauses_pass_at_once.h"
#include "deployer/scripted_node.h"
#include "net/eth/calls.h"
#include "net/rpc/client.h"
#include "support/anvil.h"
#include "support/log_capture.h"
#include "support/matchers.h"
#include "support/peer.h"

namespace cv::deployer {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;

struct OnAScriptedNode {
  std::shared_ptr<ScriptedNode> Node = std::make_shared<ScriptedNode>();
  eth::Client L1{Must(rpc::Client::Dial(Context(), [node = Node](const Context&) {
    return Result<std::shared_ptr<rpc::Codec>>(node);
  }))};
  PausesPassAtOnce Clock;
};

const Address kContract = BigToAddress(0xc0);

/// An HTTP node, one connection for each request, whose answers `answer` gives by the request's
/// number (from zero) and method: "busy" is status 503, as a node that is down for a while gives,
/// and anything else the result. It counts the requests.
class HTTPNode {
 public:
  explicit HTTPNode(std::function<std::string(int request, std::string_view method)> answer)
      : thread_([this, answer = std::move(answer)] {
          for (;;) {
            test::Wire wire = listener_.Accept();
            if (!wire.IsOpen()) {
              return;
            }
            const std::string request = wire.ReadRequest();
            const size_t id = request.find(R"("id":)") + 5;
            const size_t method = request.find(R"("method":")") + 10;
            const std::string result = answer(
                requests_++,
                std::string_view(request).substr(method, request.find('"', method) - method));
            wire.Write(
                result == "busy"
                    ? test::HTTPReply("503 Service Unavailable", "busy")
                    : test::HTTPReply("200 OK", R"({"jsonrpc":"2.0","id":)" +
                                                    request.substr(id, request.find(',', id) - id) +
                                                    R"(,"result":)" + result + "}"));
          }
        }) {}
  ~HTTPNode() { listener_.Close(); }

  eth::Client Client() const {
    return eth::Client(Must(rpc::Client::Dial(Context(), "http://" + listener_.Host())));
  }
  int Requests() const { return requests_; }

 private:
  test::Listener listener_;
  std::atomic<int> requests_ = 0;
  std::jthread thread_;
};

// The reader's schedule is the one that its questions are asked on: a node that is down makes
// each question one request for each of its tries, with no retries of the client's under them,
// and a node that fails now and then still gives a verdict within them. The wait is told once,
// with what is asked.
TEST(L1Reader, AsksEachQuestionOnItsOwnScheduleAlone) {
  const PinnedBlock block = {.Number = 7, .Hash = BigToHash(7)};
  const std::string header = Must(json::Marshal(chain::Header{
      .UncleHash = chain::EmptyUncleHash, .TxHash = chain::EmptyTxsHash, .Number = BigInt(7)}));
  const auto holds_code = [&](eth::Client& l1, const Context& context) {
    return HoldsCode(context, l1, kContract, block).transform([](bool) { return 0; });
  };
  const auto pin_latest = [&](eth::Client& l1, const Context& context) {
    return PinLatest(context, l1).transform([](const PinnedBlock&) { return 0; });
  };
  const struct {
    std::string Name;
    std::function<Result<int>(eth::Client&, const Context&)> Ask;
    std::function<std::string(int request, std::string_view method)> Answer;
    bool Verdict;
    int Requests;
    std::string Asked;
  } cases[] = {
      {"code, on a node that is down", holds_code, [](int, std::string_view) { return "busy"; },
       false, kReadAttempts, fmt::format("the code at {} in block 7", kContract)},
      {"code, on a node that fails every third request", holds_code,
       [](int request, std::string_view) { return request % 3 == 2 ? "busy" : R"("0x")"; }, true,
       11, fmt::format("the code at {} in block 7", kContract)},
      {"the latest block, on a node that is down", pin_latest,
       [](int, std::string_view) { return "busy"; }, false, kReadAttempts,
       "the node's latest block"},
      {"the latest block, on a node that fails once", pin_latest,
       [&](int request, std::string_view method) -> std::string {
         return request == 1 ? "busy" : method == "eth_blockNumber" ? R"("0x7")" : header;
       },
       true, 4, "the node's latest block"},
  };
  for (const auto& test : cases) {
    HTTPNode node(test.Answer);
    eth::Client l1 = node.Client();
    PausesPassAtOnce clock;
    const test::RootLogCapture log;
    EXPECT_EQ(test.Ask(l1, Context(clock)).has_value(), test.Verdict) << test.Name;
    EXPECT_EQ(node.Requests(), test.Requests) << test.Name;
    const std::string told = log.Text();
    EXPECT_THAT(told, AllOf(HasSubstr(test.Asked), HasSubstr("asking again"))) << test.Name;
    EXPECT_EQ(told.find("asking again"), told.rfind("asking again")) << test.Name;
  }

  HTTPNode down([](int, std::string_view) { return "busy"; });
  eth::Client l1 = down.Client();
  PausesPassAtOnce clock;
  const ExpectedCode found =
      ReadExpectedCode(Context(clock), l1, std::array{kContract}, std::nullopt);
  EXPECT_EQ(found.Unread.size(), 1);
  EXPECT_EQ(down.Requests(), kReadAttempts) << "expected code, on a node that is down";
}

// Contracts that the record or a receipt says hold code: an answer with code settles one, and only
// tries whose every answer lacks code take it to lack it. After a stage has paid for them, that
// takes every try of the schedule, as a few empty answers of a flaky node must not fail the stage.
// A failed read is no verdict.
TEST(L1Reader, ReadsExpectedCodeUntilTheAnswersAgree) {
  struct Case {
    std::string Name;
    std::deque<std::string> Code;
    bool Lacking = false;
    bool Unread = false;
    int Reads;
    Duration Paused;
    std::optional<uint64_t> MinedIn;  ///< For contracts that a mined transaction created.
  };
  const std::string none = R"("0x")";
  const auto tries_without_code = [&](int tries) {
    return std::deque<std::string>(tries * kEmptyReadsEachTry, none);
  };
  const auto then = [](std::deque<std::string> answers, const std::string& next) {
    answers.push_back(next);
    return answers;
  };
  const Case cases[] = {
      {"code at once", {R"("0x60")"}, false, false, 1, 0s},
      {"two stale answers", {none, none, R"("0x60")"}, false, false, 3, 0s},
      {"a try without code", then(tries_without_code(1), R"("0x60")"), false, false, 4, 500ms},
      {"no code in any try", {none}, true, false, kLackingTries * kEmptyReadsEachTry, 1500ms},
      {"a failed read between",
       {none, "error", none},
       true,
       false,
       2 + kLackingTries * kEmptyReadsEachTry,
       3500ms},
      {"no answer at all", {"error"}, false, true, kReadAttempts, 15500ms},
      {"paid for, no code in every try but the last",
       then(tries_without_code(kLackingTriesAfterPaying - 1), R"("0x60")"), false, false,
       (kLackingTriesAfterPaying - 1) * kEmptyReadsEachTry + 1, 15500ms, 7},
      {"paid for, none in any try",
       {none},
       true,
       false,
       kReadAttempts * kEmptyReadsEachTry,
       15500ms,
       7},
      {"paid for, a failed read between",
       {none, "error", none},
       false,
       true,
       2 + (kReadAttempts - 1) * kEmptyReadsEachTry,
       15500ms,
       7},
      // A replica that lags: its latest block can't show what a later one made, and isn't read.
      {"paid for in a block after the node's head", {R"("0x")"}, false, true, 0, 15500ms, 8},
  };
  const std::string header = Must(json::Marshal(chain::Header{
      .UncleHash = chain::EmptyUncleHash, .TxHash = chain::EmptyTxsHash, .Number = BigInt(7)}));
  for (const Case& test : cases) {
    OnAScriptedNode on;
    on.Node->Script["eth_getCode"] = test.Code;
    on.Node->Script["eth_blockNumber"] = {R"("0x7")"};
    on.Node->Script["eth_getBlockByNumber"] = {header};
    const ExpectedCode found =
        ReadExpectedCode(Context(on.Clock), on.L1, std::array{kContract}, test.MinedIn);
    EXPECT_EQ(found.Lacking.size(), test.Lacking ? 1 : 0) << test.Name;
    EXPECT_EQ(found.Unread.size(), test.Unread ? 1 : 0) << test.Name;
    EXPECT_EQ(on.Node->Asked["eth_getCode"], test.Reads) << test.Name;
    EXPECT_EQ(on.Clock.Elapsed(), test.Paused) << test.Name;
  }
}

/// A node behind a balancer, one of whose replicas hasn't seen the code at the addresses in
/// `Holding`: the reads of each that `Denied` picks, by their count at the address from zero,
/// find none there. No address else holds code.
class ReplicaNode final : public AnsweringNode {
 public:
  std::set<Address> Holding;
  std::function<bool(int read)> Denied;

 private:
  Result<json::Value> Answer(const rpc::Message& message) override {
    if (message.Method == "eth_blockNumber") {
      return test::JSON(R"("0x7")");
    }
    if (message.Method == "eth_getBlockByNumber") {
      return test::JSON(Must(json::Marshal(chain::Header{.UncleHash = chain::EmptyUncleHash,
                                                         .TxHash = chain::EmptyTxsHash,
                                                         .Number = BigInt(7)})));
    }
    const Address address = HexToAddress(message.Params->At(0).Text());
    const bool shown = Holding.contains(address) && !Denied(reads_[address]++);
    return test::JSON(shown ? R"("0x60")" : R"("0x")");
  }

  std::map<Address, int> reads_;
};

// One answer with code outweighs those without it of a replica that lacks it, whether nothing
// vouches for the code (a CREATE2 target), the record does, or a receipt of ours: however the
// replica's answers fall among the others, each question finds the code.
TEST(L1Reader, TakesCodeThatOneAnswerShowsOverAReplicasAnswersWithout) {
  const auto at_random = [](uint32_t seed) {
    return [random = std::make_shared<std::mt19937>(seed)](int) {
      return std::uniform_real_distribution<>(0, 1)(*random) < 0.3;
    };
  };
  const std::pair<std::string, std::function<bool(int read)>> cases[] = {
      {"the second of every three reads", [](int read) { return read % 3 == 1; }},
      {"the first two reads", [](int read) { return read < 2; }},
      {"three in ten at random, seed 1", at_random(1)},
      {"three in ten at random, seed 2", at_random(2)},
  };
  std::vector<Address> contracts;
  for (uint64_t contract = 1; contract <= 20; ++contract) {
    contracts.push_back(BigToAddress(0xc000 + contract));
  }
  const chain::Header block = {
      .UncleHash = chain::EmptyUncleHash, .TxHash = chain::EmptyTxsHash, .Number = BigInt(7)};
  for (const auto& [name, denied] : cases) {
    auto node = std::make_shared<ReplicaNode>();
    node->Holding = {contracts.begin(), contracts.end()};
    node->Denied = denied;
    eth::Client l1(Must(rpc::Client::Dial(
        Context(), [node](const Context&) { return Result<std::shared_ptr<rpc::Codec>>(node); })));
    PausesPassAtOnce clock;
    for (const Address& contract : contracts) {
      EXPECT_THAT(HoldsCode(Context(clock), l1, contract, {.Number = 7, .Hash = BigToHash(7)}),
                  testing::Optional(true))
          << name;
      EXPECT_THAT(ShowsCodeIn(Context(clock), l1, contract, block), testing::Optional(true))
          << name;
    }
    for (const std::optional<uint64_t> mined_in :
         {std::optional<uint64_t>(), std::optional<uint64_t>(7)}) {
      const ExpectedCode found = ReadExpectedCode(Context(clock), l1, contracts, mined_in);
      EXPECT_THAT(found.Lacking, testing::IsEmpty()) << name;
      EXPECT_THAT(found.Unread, testing::IsEmpty()) << name;
    }
  }
}

// The block that the node mines next is its pending one, as the node gives it, however far its
// limit is from the latest's; a node that gives none has the latest's successor taken, a slot
// later, with the base fee that follows and the least gas that a block after the latest may hold.
TEST(L1Reader, TakesTheNextBlockAsTheNodeGivesItOrTheLeastThatFollowsTheLatest) {
  const chain::Header latest = {.UncleHash = chain::EmptyUncleHash,
                                .TxHash = chain::EmptyTxsHash,
                                .Number = BigInt(7),
                                .GasLimit = 30'000'000,
                                .Time = 1'000,
                                .BaseFee = BigInt(1'000'000'000)};
  chain::Header pending = latest;
  pending.Number = BigInt(8);
  pending.GasLimit = 3'000'000;
  pending.Time = 1'003;
  const struct {
    std::deque<std::string> Answers;  ///< To the pending block, then to the latest.
    uint64_t GasLimit;
    uint64_t Time;
    BigInt BaseFee;
  } cases[] = {
      {{Must(json::Marshal(pending))}, 3'000'000, 1'003, BigInt(1'000'000'000)},
      {{"null", Must(json::Marshal(latest))}, 29'970'704, 1'012, BigInt(875'000'000)},
      {{"error", Must(json::Marshal(latest))}, 29'970'704, 1'012, BigInt(875'000'000)},
  };
  for (const auto& [answers, gas_limit, time, base_fee] : cases) {
    SCOPED_TRACE(answers.front());
    OnAScriptedNode on;
    on.Node->Script["eth_getBlockByNumber"] = answers;
    const chain::Header next = Must(NextHeader(Context(on.Clock), on.L1));
    EXPECT_EQ(next.Number, BigInt(8));
    EXPECT_EQ(next.GasLimit, gas_limit);
    EXPECT_EQ(next.Time, time);
    EXPECT_EQ(next.BaseFee, base_fee);
  }
}

// The stage's bound ends the reads, however many tries are left, and says why.
TEST(L1Reader, EndsItsReadsAtTheContextsBound) {
  OnAScriptedNode on;
  on.Node->Script["eth_getCode"] = {"error"};
  const Context bound = Context(on.Clock).WithTimeout(2s);
  const ExpectedCode found = ReadExpectedCode(bound, on.L1, std::array{kContract}, std::nullopt);
  ASSERT_EQ(found.Unread.size(), 1);
  EXPECT_THAT(found.Unread.front().second.String(), HasSubstr("deadline"));
  EXPECT_LE(on.Clock.Elapsed(), 2s);
  EXPECT_LT(on.Node->Asked["eth_getCode"], kReadAttempts);
}

// Where nothing vouches for code, a verdict needs two answers in a row that agree, and an address
// that can hold no code to show none.
TEST(L1Reader, GivesNoVerdictOnCodeFromAnswersThatDisagree) {
  const std::pair<std::deque<std::string>, std::string> cases[] = {
      {{R"("0x60")", R"("0x")"}, "disagree"},
      {{R"("0x60")"}, "where none can be"},
  };
  for (const auto& [code, reason] : cases) {
    OnAScriptedNode on;
    // Each answer differs from the one before.
    std::deque<std::string> alternating;
    for (int read = 0; read < 60; ++read) {
      alternating.push_back(code[read % code.size()]);
    }
    on.Node->Script["eth_getCode"] = alternating;
    const PinnedBlock block = {.Number = 7, .Hash = BigToHash(7)};
    EXPECT_THAT(
        HoldsCode(Context(on.Clock), on.L1, kContract, block),
        FailsWith(AllOf(HasSubstr("no verdict"), HasSubstr("after 6 tries"), HasSubstr(reason))))
        << reason;
  }

  // The failure names what the node answered: in each try one answer with code at the contract,
  // and two at the address beside it, where none can be.
  OnAScriptedNode shows_code;
  shows_code.Node->Script["eth_getCode"] = {R"("0x60")"};
  EXPECT_THAT(HoldsCode(Context(shows_code.Clock), shows_code.L1, kContract,
                        {.Number = 7, .Hash = BigToHash(7)}),
              FailsWith(AllOf(HasSubstr(fmt::format("6 with code and 0 without at {}", kContract)),
                              HasSubstr("12 with code and 0 without at 0x"))));

  OnAScriptedNode on;
  on.Node->Script["eth_getCode"] = {R"("0x60")", R"("0x60")", R"("0x")"};
  EXPECT_THAT(HoldsCode(Context(on.Clock), on.L1, kContract, {.Number = 7, .Hash = BigToHash(7)}),
              testing::Optional(false))
      << "the node's answers on the address agree after the first";
}

// Another sender's transaction at the same nonce, earlier in the same block, doesn't hold the
// account's nonce: its own does.
TEST(L1Reader, FindsTheAccountsOwnTransactionAtItsNonce) {
  const test::Anvil anvil;
  eth::Client l1(Must(rpc::Client::Dial(Context(), anvil.HTTP())));
  const auto call = [&](std::string_view method, const auto&... args) {
    return Must(l1.RPC().Call(Context(), method, args...));
  };
  const json::Value accounts = call("eth_accounts");
  call("evm_setAutomine", false);
  // The other pays the higher tip, which puts it first.
  std::vector<std::string> sent;
  for (const auto& [from, tip] : {std::pair{1, "0x2540be400"}, std::pair{0, "0x3b9aca00"}}) {
    const json::Value tx = test::JSON(fmt::format(
        R"({{"from":"{}","to":"0x00000000000000000000000000000000000000c0","nonce":"0x0",)"
        R"("maxFeePerGas":"0x174876e800","maxPriorityFeePerGas":"{}"}})",
        accounts.At(from).Text(), tip));
    sent.emplace_back(call("eth_sendTransaction", tx).Text());
  }
  call("evm_mine");
  const json::Value block = call("eth_getBlockByNumber", "latest", false);
  ASSERT_EQ(block["transactions"].At(0).Text(), sent.front());

  const Address account = HexToAddress(accounts.At(0).Text());
  const Result<NonceHolder> holder = HolderOfNonce(Context(), l1, account, 0, {});
  ASSERT_OK(holder);
  EXPECT_EQ(holder->Holder, NonceHolder::kAnother);
  EXPECT_EQ(holder->Tx, HexToHash(sent.back()));
}

// One rule for each who asks whether a receipt's block is in the node's chain: only another block
// at its number, or none up to its head, takes it out, and only where the next try says the same; a
// head before the block, or an earlier block in its place, as a replica that lags gives, leaves it.
// A failed read, or one of a later number, is no verdict: it is asked again, one request each try,
// and where no try gives one the question fails.
TEST(L1Reader, TakesAReceiptOutOfTheChainOnlyForAnotherBlockOrNoneUpToItsHead) {
  const auto header_json = [](uint64_t number, uint64_t time) {
    const chain::Header header = {.UncleHash = chain::EmptyUncleHash,
                                  .TxHash = chain::EmptyTxsHash,
                                  .Number = BigInt(number),
                                  .Time = time};
    return Must(json::Marshal(header));
  };
  const chain::Header mined = {.UncleHash = chain::EmptyUncleHash,
                               .TxHash = chain::EmptyTxsHash,
                               .Number = BigInt(6),
                               .Time = 1};
  const chain::Receipt receipt = {.Status = chain::ReceiptStatusSuccessful,
                                  .BlockHash = Must(mined.Hash()),
                                  .BlockNumber = BigInt(6)};
  const struct {
    std::string Name;
    std::deque<std::string> Blocks;
    std::deque<std::string> Heads;  ///< Asked only where the node has no block at the number.
    std::optional<bool> InChain;    ///< Empty for no verdict.
    int BlockReads;
    int HeadReads;
  } cases[] = {
      {"its block", {header_json(6, 1)}, {}, true, 1, 0},
      {"another block", {header_json(6, 2)}, {}, false, 2, 0},
      {"another block once, then its own", {header_json(6, 2), header_json(6, 1)}, {}, true, 2, 0},
      {"no block, with the head past it", {"null"}, {"\"0x7\""}, false, 2, 2},
      {"no block, with the head at it", {"null"}, {"\"0x6\""}, false, 2, 2},
      {"no block, with the head before it", {"null"}, {"\"0x5\""}, true, 1, 1},
      {"no block, and a failed read of the head",
       {"null"},
       {"error"},
       std::nullopt,
       kReadAttempts,
       kReadAttempts},
      {"a failed read twice, then its block",
       {"error", "error", header_json(6, 1)},
       {},
       true,
       3,
       0},
      {"a failed read", {"error"}, {}, std::nullopt, kReadAttempts, 0},
      {"an earlier block in its place", {header_json(5, 1)}, {}, true, 1, 0},
      {"a later block in its place", {header_json(7, 1)}, {}, std::nullopt, kReadAttempts, 0},
  };
  for (const auto& test : cases) {
    OnAScriptedNode on;
    on.Node->Script["eth_getBlockByNumber"] = test.Blocks;
    if (!test.Heads.empty()) {
      on.Node->Script["eth_blockNumber"] = test.Heads;
    }
    const Result<bool> in_chain = InNodesChain(Context(on.Clock), on.L1, receipt);
    EXPECT_EQ(in_chain ? std::optional(*in_chain) : std::nullopt, test.InChain) << test.Name;
    EXPECT_EQ(on.Node->Asked["eth_getBlockByNumber"], test.BlockReads) << test.Name;
    EXPECT_EQ(on.Node->Asked["eth_blockNumber"], test.HeadReads) << test.Name;
  }
}

// A transaction's receipt is asked again in the reader alone, one request each try: a failed read
// is no verdict, and where the caller knows the transaction mined an answer of none is asked
// again, and only one in every try gives nothing; otherwise one answer of none does, at once.
TEST(L1Reader, AsksForAReceiptAgainOnItsScheduleAlone) {
  const chain::Header mined = {.UncleHash = chain::EmptyUncleHash,
                               .TxHash = chain::EmptyTxsHash,
                               .Number = BigInt(6),
                               .Time = 1};
  const Hash tx = BigToHash(0x7e);
  const std::string receipt =
      Must(json::Marshal(chain::Receipt{.Status = chain::ReceiptStatusSuccessful,
                                        .TxHash = tx,
                                        .BlockHash = Must(mined.Hash()),
                                        .BlockNumber = BigInt(6)}));
  const struct {
    std::string Name;
    std::deque<std::string> Receipts;
    bool Awaited;
    std::optional<bool> Found;  ///< Empty for no verdict.
    int Reads;
    Duration Paused;
  } cases[] = {
      {"its receipt", {receipt}, true, true, 1, 0s},
      {"two failed reads, then its receipt", {"error", "error", receipt}, false, true, 3, 1500ms},
      {"none, not awaited", {"null"}, false, false, 1, 0s},
      {"none once, awaited", {"null", receipt}, true, true, 2, 500ms},
      {"none in every try, awaited", {"null"}, true, false, kReadAttempts, 15500ms},
      {"no answer at all", {"error"}, true, std::nullopt, kReadAttempts, 15500ms},
  };
  for (const auto& test : cases) {
    OnAScriptedNode on;
    on.Node->Script["eth_getTransactionReceipt"] = test.Receipts;
    on.Node->Script["eth_getBlockByNumber"] = {Must(json::Marshal(mined))};
    const Result<std::optional<chain::Receipt>> found =
        ReceiptInChain(Context(on.Clock), on.L1, std::array{tx}, test.Awaited);
    EXPECT_EQ(found ? std::optional(found->has_value()) : std::nullopt, test.Found) << test.Name;
    EXPECT_EQ(on.Node->Asked["eth_getTransactionReceipt"], test.Reads) << test.Name;
    EXPECT_EQ(on.Clock.Elapsed(), test.Paused) << test.Name;
  }
}

// Where the node's answers on a receipt's block disagree through every try, the failure says how
// many it gave and how they split, as a replica that flips between two forks shows.
TEST(L1Reader, NamesHowTheAnswersOnAReceiptsBlockSplit) {
  const auto block = [](uint64_t time) {
    return chain::Header{.UncleHash = chain::EmptyUncleHash,
                         .TxHash = chain::EmptyTxsHash,
                         .Number = BigInt(6),
                         .Time = time};
  };
  const Hash tx = BigToHash(0x7e);
  OnAScriptedNode on;
  on.Node->Script["eth_getTransactionReceipt"] = {
      Must(json::Marshal(chain::Receipt{.Status = chain::ReceiptStatusSuccessful,
                                        .TxHash = tx,
                                        .BlockHash = Must(block(1).Hash()),
                                        .BlockNumber = BigInt(6)}))};
  for (int read = 0; read < kReadAttempts; ++read) {
    on.Node->Script["eth_getBlockByNumber"].push_back(Must(json::Marshal(block(2))));
    on.Node->Script["eth_getBlockByNumber"].push_back(Must(json::Marshal(block(3))));
  }
  const Result<std::optional<chain::Receipt>> found =
      ReceiptInChain(Context(on.Clock), on.L1, std::array{tx}, /*awaited=*/false);
  EXPECT_THAT(found,
              FailsWith(HasSubstr(fmt::format(
                  "gives no verdict on the receipt of transaction {} after {} tries: the node's "
                  "answers on block 6 of transaction {} disagree (its answers: {} naming block {} "
                  "and {} naming block {} at number 6, of transaction {})",
                  tx, kReadAttempts, tx, kReadAttempts, Must(block(2).Hash()), kReadAttempts,
                  Must(block(3).Hash()), tx))));
}

// A receipt that the node gave is read again before the stage is recorded. A node that gives none
// then, as one that keeps no index of old transactions, says nothing of its chain: the block that
// held the transaction is judged, and only another block at its number, named twice, or none up to
// the node's head, takes the transaction out.
TEST(L1Reader, TakesNoMissingReceiptForATransactionThatLeftTheChain) {
  const auto header_json = [](uint64_t time) {
    return Must(json::Marshal(chain::Header{.UncleHash = chain::EmptyUncleHash,
                                            .TxHash = chain::EmptyTxsHash,
                                            .Number = BigInt(6),
                                            .Time = time}));
  };
  const Hash tx = BigToHash(0x7e);
  const auto receipt_in = [&](uint64_t time) {
    const chain::Header block = {.UncleHash = chain::EmptyUncleHash,
                                 .TxHash = chain::EmptyTxsHash,
                                 .Number = BigInt(6),
                                 .Time = time};
    return chain::Receipt{.Status = chain::ReceiptStatusSuccessful,
                          .TxHash = tx,
                          .BlockHash = Must(block.Hash()),
                          .BlockNumber = BigInt(6)};
  };
  const chain::Receipt held = receipt_in(1);
  const struct {
    std::string Name;
    std::deque<std::string> Receipts;
    std::deque<std::string> Blocks;
    std::optional<bool> Stands;  ///< Empty for no verdict.
  } cases[] = {
      {"its receipt again", {Must(json::Marshal(held))}, {header_json(1)}, true},
      {"no receipt, its block in the chain", {"null"}, {header_json(1)}, true},
      {"no receipt, another block at its number", {"null"}, {header_json(2)}, false},
      {"no receipt, another block once", {"null"}, {header_json(2), header_json(1)}, true},
      {"its receipt in another block of the chain",
       {Must(json::Marshal(receipt_in(2)))},
       {header_json(2)},
       true},
      {"no answer at all", {"error"}, {header_json(1)}, std::nullopt},
  };
  for (const auto& test : cases) {
    OnAScriptedNode on;
    on.Node->Script["eth_getTransactionReceipt"] = test.Receipts;
    on.Node->Script["eth_getBlockByNumber"] = test.Blocks;
    const Result<bool> stands = ReceiptStands(Context(on.Clock), on.L1, held);
    EXPECT_EQ(stands ? std::optional(*stands) : std::nullopt, test.Stands) << test.Name;
  }
}

/// A frame of a replay, as a node's call tracer gives it, from `from` to `to`, with `more` keys.
std::string Frame(std::string_view type, uint64_t from, uint64_t to, std::string_view more = "") {
  return fmt::format(R"({{"type":"{}","from":"{}","to":"{}","value":"0x0"{}}})", type,
                     BigToAddress(from).Hex(), BigToAddress(to).Hex(), more);
}

std::string Calls(std::initializer_list<std::string> frames) {
  return fmt::format(R"(,"calls":[{}])", fmt::join(frames, ","));
}

TEST(L1Reader, TellsTheAccountsThatAReplayedTransactionCouldChange) {
  const struct {
    std::string_view Name;
    std::string Replay;
    std::set<uint64_t> Written;
  } cases[] = {
      {"a call into another's contract that calls one of ours",
       Frame("CALL", 0xee, 0xa1, Calls({Frame("CALL", 0xa1, 0xb2)})),
       {0xa1, 0xb2}},
      {"a delegated call, in its caller's context",
       Frame("CALL", 0xee, 0xa1,
             Calls({Frame("DELEGATECALL", 0xa1, 0xb2), Frame("CALLCODE", 0xa1, 0xb3)})),
       {0xa1}},
      {"a static call, and a call that reverted, with what they called",
       Frame(
           "CALL", 0xee, 0xa1,
           Calls({Frame("STATICCALL", 0xa1, 0xb2, Calls({Frame("CALL", 0xb2, 0xb3)})),
                  Frame("CALL", 0xa1, 0xb4,
                        R"(,"error":"execution reverted")" + Calls({Frame("CALL", 0xb4, 0xb5)}))})),
       {0xa1}},
      {"a creation whose constructor calls another",
       Frame("CREATE", 0xee, 0xc1,
             Calls({Frame("CALL", 0xc1, 0xb2), Frame("CREATE2", 0xc1, 0xc2)})),
       {0xc1, 0xb2, 0xc2}},
      {"a self-destruct, which pays its beneficiary",
       Frame("CALL", 0xee, 0xa1, Calls({Frame("SELFDESTRUCT", 0xa1, 0xb6)})),
       {0xa1, 0xb6}},
      {"a call that reverted", Frame("CALL", 0xee, 0xa1, R"(,"error":"execution reverted")"), {}},
  };
  for (const auto& [name, replay, written] : cases) {
    SCOPED_TRACE(name);
    const eth::ReplayedCall frame = Must(json::Unmarshal<eth::ReplayedCall>(replay));
    std::set<Address> expected;
    for (const uint64_t account : written) {
      expected.insert(BigToAddress(account));
    }
    EXPECT_THAT(AccountsWrittenBy(frame), Gives(expected));
  }

  // What tells a revert's reason is read as before.
  const eth::ReplayedCall failed = Must(json::Unmarshal<eth::ReplayedCall>(Frame(
      "CALL", 0xee, 0xa1,
      R"(,"output":"0x08c3","error":"execution reverted")" + Calls({Frame("CALL", 0xa1, 0xb2)}))));
  EXPECT_EQ(failed.Output, Bytes({0x08, 0xc3}));
  EXPECT_EQ(failed.Error, "execution reverted");
  EXPECT_EQ(failed.Calls.size(), 1);

  const std::pair<std::string, std::string_view> unreadable[] = {
      {Frame("CALL", 0xee, 0xa1, Calls({Frame("AUTHCALL", 0xa1, 0xb2)})),
       "a frame of a kind that isn't known: \"AUTHCALL\""},
      {R"({"type":"CALL","from":"0x00000000000000000000000000000000000000ee"})",
       "a CALL frame that names no account"},
  };
  for (const auto& [replay, message] : unreadable) {
    EXPECT_THAT(AccountsWrittenBy(Must(json::Unmarshal<eth::ReplayedCall>(replay))),
                FailsWith(HasSubstr(message)))
        << replay;
  }
}

}  // namespace
}  // namespace cv::deployer
