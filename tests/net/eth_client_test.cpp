/*
 * Tests the Ethereum client against a node that answers from a script, without a network. A test
 * sets the JSON results in order, calls the client, and reads back which requests were made. The
 * first test covers how arguments are written; the rest cover answers that are odd, contradict
 * themselves or belong to another request. For the latter, a client that tries once shows the
 * error, and one with several attempts shows that it asks again and takes the right answer.
 */
#include "chain/hashes.h"
#include "net/eth/client.h"
#include "net/rpc/client.h"
#include "support/answering_node.h"
#include "support/matchers.h"
#include "support/peer.h"

namespace cv::eth {
namespace {

using test::JSON;

/// Answers each request with the next of the given results.
class ScriptedNode final : public test::AnsweringNode {
 public:
  std::vector<std::string> Results;
  // Each entry is the method name with the JSON of its parameters directly behind it.
  std::vector<std::string> Asked;

 private:
  Result<json::Value> Answer(const rpc::Message& message) override {
    // The request is recorded first, so the count less one is the index of its answer. More
    // requests than answers make at() throw, so a script must cover each request, retries
    // included.
    Asked.push_back(message.Method + (message.Params ? message.Params->String() : ""));
    return JSON(Results.at(Asked.size() - 1));
  }
};

class EthClient : public testing::Test {
 protected:
  // Both lists change together: the length of Asked selects the next answer, so a leftover entry
  // would make the new script start in the middle.
  void Script(std::vector<std::string> results) {
    node_->Results = std::move(results);
    node_->Asked.clear();
  }

  // Joins the body's fields and the header's JSON into one object by dropping the header's opening
  // brace. A body of "uncles":[] and a header {"number":"0x5"} give {"uncles":[],"number":"0x5"}.
  // The body must not be empty, or the object would start with a comma.
  static std::string Block(const chain::Header& header, std::string_view body) {
    return fmt::format("{{{},{}", body, Must(json::Marshal(header)).substr(1));
  }

  Context context_;
  // Declared before rpc_, whose dial function hands out this same node each time, and rpc_ in turn
  // before client_.
  std::shared_ptr<ScriptedNode> node_ = std::make_shared<ScriptedNode>();
  std::shared_ptr<rpc::Client> rpc_ = Must(rpc::Client::Dial(
      context_, [this](const Context&) { return Result<std::shared_ptr<rpc::Codec>>(node_); }));
  Client client_{rpc_};
};

TEST(EthArguments, HaveTheNodesForms) {
  // Negative numbers stand for tags, and those without a tag are written as invalid. The last one
  // is -(2^64): its low 64 bits are all zero, so a conversion that cut it short would ask for
  // block 0.
  const std::pair<BlockArg, std::string> numbers[] = {
      {kLatest, "latest"},
      {-1, "pending"},
      {-4, "safe"},
      {-5, "<invalid -5>"},
      {0, "0x0"},
      {255, "0xff"},
      {-(BigInt(1) << 64), "<invalid -18446744073709551616>"}};
  for (const auto& [number, text] : numbers) {
    EXPECT_EQ(ToBlockNumArg(number), text);
  }

  // Left without its closing brace, so both expectations can go on from it. Unset fields are left
  // out, but a value of 0 and an empty access list that were set are written.
  const std::string from = R"({"from":"0x0000000000000000000000000000000000000000","to":null)";
  EXPECT_THAT(json::Marshal(CallMsg()), Gives(from + "}"));
  EXPECT_THAT(
      json::Marshal(CallMsg{.Gas = 16, .Value = 0, .Data = {1}, .AccessList = chain::AccessList()}),
      Gives(from + R"(,"gas":"0x10","value":"0x0","input":"0x01","accessList":[]})"));

  EXPECT_THAT(json::Marshal(FilterQuery()),
              Gives(R"({"address":null,"topics":null,"fromBlock":"0x0","toBlock":"latest"})"));
  // A block hash and a range exclude each other, and ToBlock alone is enough to make the query
  // fail.
  EXPECT_THAT(json::Marshal(FilterQuery{.BlockHash = Hash(), .ToBlock = 1}),
              FailsWith("cannot specify both BlockHash and FromBlock/ToBlock"));

  // The overrides of one account are one entry, since a node keeps only the last of two.
  const Address account = HexToAddress("0x00000000000000000000000000000000000000aa");
  const Address other = HexToAddress("0x00000000000000000000000000000000000000bb");
  // For the account named twice the later nonce, 4, replaces 2, the code from the first entry
  // stays, and the balance from the second is added.
  EXPECT_THAT(
      json::Marshal(SimulatedBlockCalls{
          .Overrides = {{.Account = account, .Code = Bytes{1}, .Nonce = 2},
                        {.Account = other, .Balance = BigInt(3)},
                        {.Account = account, .Nonce = 4, .Balance = BigInt(5)}}}),
      Gives(
          R"({"stateOverrides":{"0x00000000000000000000000000000000000000AA":{"code":"0x01","nonce":"0x4","balance":"0x5"},"0x00000000000000000000000000000000000000bb":{"balance":"0x3"}},"calls":[]})"));
  // A block is the one that it stands for only with its number, time and base fee.
  EXPECT_THAT(
      json::Marshal(SimulatedBlockCalls{.Number = 10, .Time = 12, .BaseFee = BigInt(7)}),
      Gives(
          R"({"blockOverrides":{"number":"0xa","time":"0xc","baseFeePerGas":"0x7"},"calls":[]})"));
}

TEST_F(EthClient, RefusesABlockThatContradictsItsHeader) {
  // A default header has zero hashes, which differ from the hashes of empty lists. It therefore
  // claims to have uncles and transactions, and the cases below use that wherever they leave a
  // hash unset.
  const chain::Header empty{.UncleHash = chain::EmptyUncleHash, .TxHash = chain::EmptyTxsHash};
  const std::string uncle = fmt::format(R"("uncles":["{}"])", Hash());
  const std::pair<std::string, std::string> cases[] = {
      {"null", "not found"},
      {Block(empty, uncle),
       "server returned non-empty uncle list but block header indicates no uncles"},
      {Block({}, R"("uncles":[])"),
       "server returned empty uncle list but block header indicates uncles"},
      {Block({.UncleHash = chain::EmptyUncleHash}, R"("transactions":[])"),
       "server returned empty transaction list but block header indicates transactions"},
  };
  for (const auto& [block, message] : cases) {
    Script({block});
    EXPECT_THAT(client_.BlockByNumber(context_, kLatest), FailsWith(message));
  }
}

TEST_F(EthClient, FetchesUncles) {
  // The unset uncle hash makes the header claim uncles, so the list of two is accepted. Both
  // entries are the same hash, as uncles are fetched by index.
  const chain::Header header{.TxHash = chain::EmptyTxsHash};
  const Hash hash = Must(header.Hash());
  const std::string block = Block(header, fmt::format(R"("uncles":["{0}","{0}"])", Hash()));
  const std::string uncle = Must(json::Marshal(chain::Header{.Number = 5}));

  // The block takes the first answer and each uncle one more. The last request must be for index 1
  // within the block's hash.
  Script({block, uncle, uncle});
  EXPECT_EQ(Must(client_.BlockByHash(context_, hash)).Uncles().at(1).Number, 5);
  EXPECT_EQ(node_->Asked.back(),
            fmt::format(R"(eth_getUncleByBlockHashAndIndex["{}","0x1"])", hash));

  // A null for one uncle fails the whole block, and the error names its index.
  Script({block, uncle, "null"});
  EXPECT_THAT(client_.BlockByHash(context_, hash),
              FailsWith("got null header for uncle 1 of block " + Bytes2Hex(hash)));
}

TEST_F(EthClient, ReadsOddAnswers) {
  // The prefix decides the base: "0x10" is 16, "010" is octal and gives 8, "10" is 10. Text that
  // is not a number is an error and not 0.
  Script({R"("0x10")", R"("010")", R"("10")", R"("ten")"});
  for (const int id : {16, 8, 10}) {
    EXPECT_THAT(client_.NetworkID(context_), Gives(BigInt(id)));
  }
  EXPECT_THAT(client_.NetworkID(context_), FailsWith(R"(invalid net_version result "ten")"));

  Script({"null", "null"});
  EXPECT_THAT(client_.NonceAt(context_, {}, kLatest), Fails()) << "null is not nonce 0";
  EXPECT_THAT(client_.CodeAt(context_, {}, kLatest), Fails());

  // False means that the node is not syncing, which comes back as no progress; an object carries
  // the progress itself.
  Script({"false", R"({"currentBlock":"0x1","highestBlock":"0x2"})"});
  EXPECT_FALSE(Must(client_.SyncProgress(context_)));
  EXPECT_EQ(Must(client_.SyncProgress(context_))->HighestBlock, 2);

  Script({R"({"type":"0x2"})", "null", "null"});
  EXPECT_THAT(client_.TransactionByHash(context_, {}),
              FailsWith("server returned transaction without signature"));
  EXPECT_THAT(client_.TransactionReceipt(context_, {}), FailsWith(NotFound));
  EXPECT_THAT(client_.NonceAt(context_, {}, kLatest), Fails()) << "null is no nonce";
}

// A replica or a cache that mixes up its requests answers with another transaction's receipt: that
// is a failed read, made again as the reader's schedule allows, and never the asked one's receipt.
TEST_F(EthClient, TakesNoReceiptOfAnotherTransaction) {
  const Hash asked = HexToHash("0xa5");
  const Hash other = HexToHash("0x07");
  // Makes a receipt whose own hash and the hash in its log can differ, so each of the two can be
  // wrong alone.
  const auto receipt = [&](const Hash& tx, const Hash& logged) {
    return Must(json::Marshal(chain::Receipt{.Status = chain::ReceiptStatusSuccessful,
                                             .Logs = {chain::Log{.TxHash = logged}},
                                             .TxHash = tx,
                                             .BlockNumber = BigInt(7)}));
  };
  const std::string message = fmt::format(
      "the node answered a read of the receipt of transaction {} with one of transaction {}", asked,
      other);

  Client once = client_.OneTryEach();
  // In the second answer the receipt names the right transaction and its log another one, which is
  // refused with the same message.
  for (const std::string& answer : {receipt(other, other), receipt(asked, other)}) {
    Script({answer});
    const Result<chain::Receipt> read = once.TransactionReceipt(context_, asked);
    EXPECT_THAT(read, FailsWith(message));
    // The test for failure comes first because error() may be read only when there is no value.
    EXPECT_TRUE(!read && rpc::IsTransient(read.error())) << "asked again, as any failed read";
  }

  // The client's own tries ask again too, and take the answer that is of the transaction.
  Client tries(rpc_, {.Attempts = 2, .First = {}});
  // The second answer is accepted although its log has a zero transaction hash: a log that names
  // no transaction contradicts nothing.
  Script({receipt(other, other), receipt(asked, Hash())});
  EXPECT_EQ(Must(tries.TransactionReceipt(context_, asked)).TxHash, asked);
  EXPECT_EQ(node_->Asked.size(), 2);
}

// A replica that lags, or a cache that mixes up its requests, answers a read of a block by its
// number with another block, or with one that names its transactions by their hashes alone, as a
// read of the header gets it: a failed read, made again, and never the asked block.
TEST_F(EthClient, TakesNoOtherBlockForTheOneAskedByItsNumber) {
  const chain::Header seventh{
      .UncleHash = chain::EmptyUncleHash, .TxHash = chain::EmptyTxsHash, .Number = BigInt(7)};
  const chain::Header fifth{
      .UncleHash = chain::EmptyUncleHash, .TxHash = chain::EmptyTxsHash, .Number = BigInt(5)};
  // The zero TxHash claims transactions, so a non-empty list agrees with this header and the
  // answer fails for its form alone.
  const chain::Header full{
      .UncleHash = chain::EmptyUncleHash, .TxHash = Hash(), .Number = BigInt(7)};
  const std::string hashes = fmt::format(R"("uncles":[],"transactions":["{}"])", Hash());
  const std::pair<std::string, std::string> cases[] = {
      {Block(fifth, R"("uncles":[],"transactions":[])"),
       "the node answered a read of block 7 with block 5"},
      {Block(full, hashes),
       "the node answered a read of block 0x7 with the hashes of its transactions alone"},
  };
  // A single try brings each error to the surface, where more attempts would ask the script for
  // answers it does not have.
  Client once = client_.OneTryEach();
  for (const auto& [answer, message] : cases) {
    Script({answer});
    const Result<chain::Block> read = once.BlockByNumber(context_, BigInt(7));
    EXPECT_THAT(read, FailsWith(message));
    EXPECT_TRUE(!read && rpc::IsTransient(read.error())) << "asked again, as any failed read";
  }

  Client tries(rpc_, {.Attempts = 3, .First = {}});
  // Both wrong answers use up an attempt each, and the third and last one gets the block.
  Script({cases[0].first, cases[1].first, Block(seventh, R"("uncles":[],"transactions":[])")});
  EXPECT_EQ(Must(tries.BlockByNumber(context_, BigInt(7))).NumberU64(), 7);
  EXPECT_EQ(node_->Asked.size(), 3);
  // The head, or a block named by its tag, is whatever block the node names.
  Script({cases[0].first});
  EXPECT_EQ(Must(once.BlockByNumber(context_, kLatest)).NumberU64(), 5);
}

// The same for a look-up of a transaction by its hash, answered with another transaction.
TEST_F(EthClient, TakesNoOtherTransactionForTheOneAskedByItsHash) {
  const Hash asked = HexToHash("0xa5");
  const Hash other = HexToHash("0x07");
  const std::string message = fmt::format(
      "the node answered a look-up of transaction {} with transaction {}", asked, other);
  Client once = client_.OneTryEach();
  // Two answers, one for each of the two calls below. They have no signature either, yet the error
  // is about the hash, so the hash is compared before the signature is looked for.
  Script({fmt::format(R"({{"hash":"{}"}})", other), fmt::format(R"({{"hash":"{}"}})", other)});
  const Result<FoundTransaction> read = once.TransactionByHash(context_, asked);
  EXPECT_THAT(read, FailsWith(message));
  EXPECT_TRUE(!read && rpc::IsTransient(read.error())) << "asked again, as any failed read";
  EXPECT_THAT(once.KnowsTransaction(context_, asked), FailsWith(message));

  Client tries(rpc_, {.Attempts = 2, .First = {}});
  // The first answer is of another transaction and is asked for again; null then says that the
  // node does not have the asked one, and the result is NotFound.
  Script({fmt::format(R"({{"hash":"{}"}})", other), "null"});
  EXPECT_THAT(tries.TransactionByHash(context_, asked), FailsWith(NotFound));
  EXPECT_EQ(node_->Asked.size(), 2);
}

}  // namespace
}  // namespace cv::eth
