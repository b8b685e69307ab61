// The input is a byte that picks a request, and then what a node sends in reply.

#include "base/channel.h"
#include "fuzz/support/chain_records.h"
#include "fuzz/support/round_trip.h"
#include "net/eth/client.h"
#include "net/rpc/client.h"
#include "net/rpc/splitter.h"

namespace cv::fuzz {
namespace {

/// Meets each request with the same packet, and then with an answer whose result is that packet's
/// "result". So every request ends, whatever the packet is.
class Node final : public rpc::Codec {
 public:
  explicit Node(json::Value reply) : reply_(std::move(reply)) {}

  rpc::PeerInfo Peer() const override { return {}; }
  Result<rpc::Packet> Read() override { return outbox_.Receive(open_); }
  void Close() override { open_.Cancel(); }

  Status Write(const Context&, const rpc::Packet& request) override {
    rpc::Packet answers = {.IsBatch = request.IsBatch};
    for (const rpc::Message& message : request.Messages) {
      if (message.IsCall()) {
        answers.Messages.push_back(message.Answer(reply_["result"]));
      }
    }
    if (answers.Messages.empty()) {
      return {};
    }

    CV_TRY(outbox_.Send(open_, CV_TRY(rpc::Packet::From(reply_))));
    return outbox_.Send(open_, std::move(answers));
  }

 private:
  const json::Value reply_;
  const Context open_;
  Channel<rpc::Packet> outbox_{4};
};

template <class T>
void UseIfRead(const Result<T>& record) {
  if (record) {
    Use(*record);
  }
}

/// Whether the JSON form of a record can be read back. A blob transaction without hashes is
/// written without its empty list, which the reader requires.
bool ReadsBack(const auto&) { return true; }
bool ReadsBack(const chain::Transaction& tx) {
  return tx.Type() != chain::BlobTxType || !tx.BlobHashes().empty();
}

template <class T>
void RoundTripIfRead(const Result<T>& record) {
  UseIfRead(record);
  if (record && ReadsBack(*record)) {
    ExpectJSONRoundTrip(*record);
  }
}

enum Request : uint8_t { kBlock, kHeader, kTransaction, kReceipt, kOthers, kRequestCount };

void Ask(eth::Client& client, Request request) {
  const Context context;
  switch (request) {
    case kBlock:
      return UseIfRead(client.BlockByNumber(context, eth::kLatest));
    case kHeader:
      return RoundTripIfRead(client.HeaderByNumber(context, eth::kLatest));
    case kTransaction:
      return RoundTripIfRead(client.TransactionInBlock(context, Hash(), 0));
    case kReceipt:
      return RoundTripIfRead(client.TransactionReceipt(context, Hash()));
    default:
      (void)client.ChainID(context);
      (void)client.NetworkID(context);
      (void)client.SyncProgress(context);
      (void)client.FeeHistory(context, 1, eth::kLatest, {});
  }
}

/// The first text of a stream that arrives in two pieces.
std::optional<std::string> FirstText(std::string_view stream) {
  rpc::Splitter splitter;
  splitter.Append(stream.substr(0, stream.size() / 2));
  if (std::optional<std::string> text = splitter.Next()) {
    return text;
  }
  splitter.Append(stream.substr(stream.size() / 2));
  return splitter.Next();
}

/// The JSON of a record with further members.
std::string Extended(const auto& record, std::string_view members) {
  std::string text = Must(json::Marshal(record));
  return text.insert(text.size() - 1, fmt::format(",{}", members));
}

}  // namespace

const bool kTakesDocuments = true;

Start MakeStart() {
  Start start;
  const auto add = [&](Request request, std::string_view members) {
    start.Seeds.push_back(fmt::format(R"({:c}{{"jsonrpc":"2.0","id":1,{}}})", +request, members));
  };
  const auto add_result = [&](Request request, const std::string& result) {
    add(request, R"("result":)" + result);
  };

  const chain::Block block = SampleBlock();
  const std::string inclusion = fmt::format(R"("blockHash":"{}","from":"{}")", Hash(), Address());
  add_result(kHeader, Must(json::Marshal(block.Header())));
  for (const chain::Transaction& tx : block.Transactions()) {
    const std::string text = Extended(tx, inclusion);
    const std::string body = fmt::format(
        R"("transactions":[{}],"uncles":["{}"],"withdrawals":[{{"index":"0x1"}}])", text, Hash());
    add_result(kTransaction, text);
    add_result(kBlock, Extended(block.Header(), body));
  }
  for (const chain::Receipt& receipt : SampleReceipts()) {
    add_result(kReceipt, Extended(receipt, R"("l1FeeScalar":"0.684")"));
  }

  add_result(kOthers, R"("0x1")");
  add_result(kOthers, R"({"oldestBlock":"0x1","reward":[["0x1"]],"gasUsedRatio":[0.5]})");
  add(kOthers, R"("error":{"code":3,"message":"reverted","data":"0x00"})");
  add(kOthers, R"("method":"rpc_modules","params":[])");
  start.Seeds.emplace_back(
      R"( [{"jsonrpc":"2.0","method":"eth_subscription","params":{"subscription":"0x1"}}])");
  return start;
}

void Run(std::string_view input) {
  if (input.empty()) {
    return;
  }
  const Result<json::Value> reply = json::Parse(FirstText(input.substr(1)).value_or(""));
  if (!reply) {
    return;
  }

  const auto connect = [&](const Context&) -> Result<std::shared_ptr<rpc::Codec>> {
    return std::make_shared<Node>(*reply);
  };
  eth::Client client(Must(rpc::Client::Dial(Context(), connect)));
  Ask(client, static_cast<Request>(AsBytes(input).front() % kRequestCount));
}

}  // namespace cv::fuzz
