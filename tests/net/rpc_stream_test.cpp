#include <unistd.h>

#include "base/defer.h"
#include "base/metrics/registry.h"
#include "net/rpc/byte_stream.h"
#include "net/rpc/client.h"
#include "net/rpc/handler.h"
#include "net/rpc/http_timeouts.h"
#include "net/rpc/splitter.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/peer.h"
#include "support/temp_dir.h"

namespace cv::rpc {
namespace {

using namespace std::chrono_literals;
using test::InBackground;
using test::JSON;

std::string Reply(int id, std::string_view result) {
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":{}}})", id, result);
}

std::string Refusal(std::string_view id, int code, std::string_view message) {
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"error":{{"code":{},"message":{}}}}})", id, code,
                     Quote(message));
}

std::string CallOf(int id, std::string_view method, std::string_view params = "[]") {
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"{}","params":{}}})", id, method,
                     params);
}

std::string Event(std::string_view result) {
  return fmt::format(
      R"({{"jsonrpc":"2.0","method":"eth_subscription","params":{{"subscription":"0xa","result":{}}}}})",
      result);
}

class RPCStream : public testing::Test {
 protected:
  auto Call(std::string method) {
    return InBackground([=, this] { return client_->Call<int>(context_, method); });
  }

  /// Subscribes as "0xa"; `then` arrives right behind the answer.
  std::unique_ptr<ClientSubscription> Subscribe(Channel<int>& values,
                                                const std::string& then = "") {
    auto call = InBackground([&] { return client_->EthSubscribe(context_, values, "ticks"); });
    EXPECT_EQ(peer_.ReadLine(), CallOf(1, "eth_subscribe", R"(["ticks"])"));
    peer_.Write(Reply(1, R"("0xa")") + then);
    return Must(call.get());
  }

  void ExpectUnsubscribe() {
    EXPECT_EQ(peer_.ReadLine(), CallOf(2, "eth_unsubscribe", R"(["0xa"])"));
    peer_.Write(Reply(2, "true"));
  }

  test::ManualClock clock_;
  Context context_{clock_};
  test::TempDir directory_;
  test::Listener listener_{directory_ / "ipc"};
  std::shared_ptr<Client> client_ = Must(
      Client::Dial(context_, (directory_ / "ipc").native(),
                   {.IDGen = [] { return "0xa"; }, .Batch = {.Items = 4, .ResponseBytes = 10}}));
  test::Wire peer_ = listener_.Accept();
};

TEST(RPCSplitter, FindsTheSameValuesHoweverTheStreamIsChopped) {
  const std::string stream = " {\"a\":\"}\\\"\\\\\"}[[1],{}]\n12 \"s\"null{}] ";
  for (const size_t step : {size_t{1}, size_t{3}, stream.size()}) {
    Splitter splitter;
    std::vector<std::string> texts;
    for (size_t i = 0; i < stream.size(); i += step) {
      splitter.Append(stream.substr(i, step));
      while (const auto text = splitter.Next()) {
        texts.push_back(*text);
      }
    }
    EXPECT_THAT(texts, testing::ElementsAre(R"({"a":"}\"\\"})", "[[1],{}]", "12", "\"s\"", "null",
                                            "{}", "]"));
    EXPECT_EQ(splitter.Pending(), 0);
  }
}

TEST(RPCDial, RefusesWhatItCannotReachAndShowsNoPassword) {
  const std::pair<std::string, std::string> cases[] = {
      {"localhost:8545", R"(parse "localhost:8545": missing protocol scheme)"},
      {"me:secret@host/rpc", R"(parse "***:***@host/***": missing protocol scheme)"},
      {"host/v3/key?apikey=key", R"(parse "host/***?***": missing protocol scheme)"},
      {"ftp://host", R"(no known transport for URL scheme "ftp")"},
      {"/no/such.ipc", "dial unix /no/such.ipc: no such file or directory"},
      {"WS://me:secret@a b", R"(parse "WS://***:***@a b": invalid URL)"},
      {"http://me:secret@a b", R"(parse "http://***:***@a b": invalid URL)"},
      {" http://me:secret@host", R"(parse " http://***:***@host": missing protocol scheme)"},
      {"127.0.0.1:8545", R"(parse "127.0.0.1:8545": missing protocol scheme)"},
      {"1me:secret@host:8545/", R"(parse "***:***@host:8545/": missing protocol scheme)"},
      {":8545", R"(parse ":8545": missing protocol scheme)"},
      {"no/such:1.ipc", "dial unix no/such:1.ipc: no such file or directory"},
      {"/no/such:1.ipc", "dial unix /no/such:1.ipc: no such file or directory"},
  };
  for (const auto& [url, message] : cases) {
    EXPECT_THAT(Client::Dial(Context(), url), FailsWith(message));
  }
}

TEST(RPCDial, TakesARelativePathForASocket) {
  const test::TempDir directory;
  const Path socket = directory / "node:1.ipc";
  test::Listener listener(socket);
  const Path relative = std::filesystem::relative(socket);
  ASSERT_TRUE(relative.is_relative());

  const auto client = Must(Client::Dial(Context(), relative.native()));
  EXPECT_TRUE(listener.Accept().IsOpen());
}

TEST_F(RPCStream, EachCallTakesTheReplyWithItsOwnID) {
  auto first = Call("a");
  EXPECT_EQ(peer_.ReadLine(), R"({"jsonrpc":"2.0","id":1,"method":"a"})");
  auto second = Call("b");
  peer_.ReadLine();

  peer_.Write(fmt::format("[{},{},{}]", Reply(9, "0"), Reply(2, "20"), Refusal("1", 3, "")));
  EXPECT_THAT(second.get(), Gives(20));
  const Result<int> refused = first.get();
  ASSERT_THAT(refused, FailsWith("json-rpc error 3"));
  EXPECT_EQ(refused.error().As<JSONError>()->Code, 3);
}

// Texts larger than the socket's buffers and the reader's chunks cross in pieces both ways, and an
// answer cut anywhere, or sent with the next, still reaches its own call.
TEST_F(RPCStream, CarriesTextsOfAnySizeHoweverTheyAreCut) {
  const std::string large(size_t{3} << 20, 'a');
  auto echoed = InBackground([&] { return client_->Call<std::string>(context_, "echo", large); });
  const std::string call = CallOf(1, "echo", fmt::format(R"(["{}"])", large)) + "\n";
  EXPECT_EQ(peer_.Read(call.size()), call);
  const std::string reply = Reply(1, Quote(large));
  for (size_t at = 0; at < reply.size(); at += size_t{1} << 19) {
    peer_.Write(std::string_view(reply).substr(at, size_t{1} << 19));
  }
  EXPECT_THAT(echoed.get(), Gives(large));

  auto first = InBackground([&] { return client_->Call<std::string>(context_, "a"); });
  peer_.ReadLine();
  auto second = Call("b");
  peer_.ReadLine();
  const std::string both = Reply(3, "3") + Reply(2, R"("x\"}\\")");
  const size_t cut = both.find("x\\") + 2;
  peer_.Write(both.substr(0, cut));
  peer_.Write(both.substr(cut));
  EXPECT_THAT(second.get(), Gives(3));
  EXPECT_THAT(first.get(), Gives(std::string(R"(x"}\)")));
}

TEST_F(RPCStream, BatchMatchesAnswersByID) {
  std::vector<BatchElem> calls = {{"a"}, {"b"}, {"c"}};
  auto batch = InBackground([&] { return client_->BatchCall(context_, calls); });
  EXPECT_EQ(JSON(peer_.ReadLine()).Size(), 3);
  peer_.Write(fmt::format("[{},{},{}]", Reply(3, "null"), Reply(1, "1"), Reply(1, "2")));

  ASSERT_OK(batch.get());
  EXPECT_THAT(calls[0].Result, Gives(JSON("1")));
  EXPECT_THAT(calls[1].Result, FailsWith(ErrMissingBatchResponse));
  EXPECT_THAT(calls[2].Result, Gives(JSON("null")));
}

// The limit on a batch is on what the peer asks, not on the answers to what this side asked.
TEST_F(RPCStream, ABatchLargerThanThePeerMayAskIsStillAnswered) {
  std::vector<BatchElem> calls(5, {"a"});
  auto batch = InBackground([&] { return client_->BatchCall(context_.WithTimeout(5s), calls); });
  peer_.ReadLine();
  peer_.Write(fmt::format("[{},{},{},{},{}]", Reply(1, "1"), Reply(2, "2"), Reply(3, "3"),
                          Reply(4, "4"), Reply(5, "5")));

  auto next = Call("b");
  EXPECT_THAT(peer_.ReadLine(), HasSubstr(R"("method":"b")"));
  peer_.Write(Reply(6, "6"));
  EXPECT_THAT(next.get(), Gives(6));
  clock_.Advance(5s);
  ASSERT_OK(batch.get());
  EXPECT_THAT(calls[4].Result, Gives(JSON("5")));
}

TEST_F(RPCStream, ALateAnswerIsDropped) {
  auto late = InBackground([&] { return client_->Call(context_.WithTimeout(5s), "a"); });
  peer_.ReadLine();
  clock_.Advance(5s);
  EXPECT_THAT(late.get(), FailsWith(ErrDeadlineExceeded));

  auto next = Call("b");
  peer_.ReadLine();
  peer_.Write(Reply(1, "1") + Reply(2, "2"));
  EXPECT_THAT(next.get(), Gives(2));
}

TEST_F(RPCStream, ABrokenConnectionFailsItsCallsAndIsReplaced) {
  auto lost = Call("a");
  peer_.ReadLine();
  peer_.Write("{nonsense}");
  EXPECT_EQ(JSON(peer_.ReadLine())["error"]["code"].Text(), "-32700");
  EXPECT_THAT(lost.get(), FailsWith(HasSubstr("invalid JSON")));

  auto dropped = Call("b");
  test::Wire second = listener_.Accept();
  EXPECT_THAT(second.ReadLine(), HasSubstr(R"("method":"b")"));
  second.Close();
  EXPECT_THAT(dropped.get(), FailsWith(ErrEOF));

  auto served = Call("c");
  test::Wire third = listener_.Accept();
  EXPECT_THAT(third.ReadLine(), HasSubstr(R"("method":"c")"));
  third.Write(Reply(3, "3"));
  EXPECT_THAT(served.get(), Gives(3));
}

TEST_F(RPCStream, GarbageFailsTheConnectionWithoutWaitingForItsEnd) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"jsonrpc\":\"2.\n", "invalid JSON"},
      {"{\"id\":1\n" + Reply(2, "2"), "invalid JSON"},
      {"{\"id\"" + Reply(3, "3"), "invalid JSON"},
      {"<html>", "invalid JSON"},
      {fmt::format("[{}]", fmt::join(std::vector(kMaxBatchSize + 1, 0), ",")), "batch holds more"},
  };
  for (const auto& [garbage, message] : cases) {
    const auto client = Must(Client::Dial(context_, (directory_ / "ipc").native()));
    auto call = InBackground([&] { return client->Call(context_, "a"); });
    test::Wire peer = listener_.Accept();
    peer.ReadLine();
    peer.Write(garbage);
    EXPECT_THAT(call.get(), FailsWith(HasSubstr(message)));
  }
}

TEST_F(RPCStream, SubscriptionsWithOddIDsStillHearOfTheConnectionsEnd) {
  Channel<int> values;
  std::vector<std::unique_ptr<ClientSubscription>> subscriptions;
  for (const char* id : {R"("0xa")", R"("0xa")", "null"}) {
    auto call = InBackground([&] { return client_->EthSubscribe(context_, values, "ticks"); });
    peer_.ReadLine();
    peer_.Write(Reply(static_cast<int>(subscriptions.size()) + 1, id));
    subscriptions.push_back(Must(call.get()));
  }

  peer_.Close();
  for (const auto& subscription : subscriptions) {
    EXPECT_THAT(Must(subscription->Err().Receive(context_)), FailsWith(ErrEOF));
  }
}

TEST_F(RPCStream, TimesServedCallsByMethodAndOutcome) {
  const Defer restore([before = metrics::Enabled()] { metrics::SetEnabled(before); });
  metrics::SetEnabled(true);
  Service service;
  service.Add("Fail", [](const CallInfo&) { return Status(ErrEOF); });
  ASSERT_OK(client_->RegisterName("timed", service));

  peer_.Write(CallOf(1, "timed_fail"));
  peer_.ReadLine();
  EXPECT_TRUE(metrics::DefaultRegistry().Get("rpc/duration/timed_fail/failure"));
  EXPECT_FALSE(metrics::DefaultRegistry().Get("rpc/duration/timed_fail/success"));
}

TEST_F(RPCStream, CloseEndsCallsInBothDirectionsAndSubscriptions) {
  Channel<int> values;
  const auto subscription = Subscribe(values);

  Service service;
  service.Add("Hang", [](const CallInfo& call) -> Status {
    CV_TRY(call.Client->Notify(call.Context, "started"));
    return call.Context.SleepUntil(kNoDeadline);
  });
  ASSERT_OK(client_->RegisterName("t", service));
  peer_.Write(CallOf(7, "t_hang"));
  EXPECT_EQ(peer_.ReadLine(), R"({"jsonrpc":"2.0","method":"started"})");
  auto waiting = Call("a");
  peer_.ReadLine();

  client_->Close();
  client_->Close();
  EXPECT_THAT(waiting.get(), FailsWith(ErrClientQuit));
  EXPECT_THAT(Call("b").get(), FailsWith(ErrClientQuit));
  EXPECT_THAT(subscription->Err().Receive(context_), Gives(test::Succeeds()));
}

TEST_F(RPCStream, SubscriptionDeliversInOrderUntilUnsubscribed) {
  Channel<int> values(1);
  const auto subscription = Subscribe(values, Event("1") + Event("2") + Event("3"));
  for (const int expected : {1, 2, 3}) {
    EXPECT_THAT(values.Receive(context_), Gives(expected));
  }

  auto ended = InBackground([&] { subscription->Unsubscribe(); });
  ExpectUnsubscribe();
  ended.get();
  subscription->Unsubscribe();
  EXPECT_THAT(subscription->Err().Receive(context_).error().String(), ErrChannelClosed.String());
}

TEST_F(RPCStream, SubscriptionEndsOnAValueOfTheWrongType) {
  Channel<int> unread(0);
  const auto subscription = Subscribe(unread, Event("1") + Event(R"("two")"));
  ExpectUnsubscribe();
  EXPECT_THAT(Must(subscription->Err().Receive(context_)), FailsWith(HasSubstr("string")));
}

TEST_F(RPCStream, SubscriptionOverflowsWithoutBlockingTheConnection) {
  Channel<int> full(1);
  full.TrySend(0);
  const auto subscription = Subscribe(full);
  for (size_t i = 0; i < kMaxClientSubscriptionBuffer; ++i) {
    peer_.Write(Event("1"));
  }
  peer_.Write(CallOf(1, "ping"));
  EXPECT_THAT(peer_.ReadLine(), HasSubstr("does not exist"));

  peer_.Write(Event("1"));
  ExpectUnsubscribe();
  EXPECT_THAT(Must(subscription->Err().Receive(context_)), FailsWith(ErrSubscriptionQueueOverflow));
}

TEST_F(RPCStream, ServesThePeer) {
  Service service{.Type = "Calculator"};
  EXPECT_THAT(client_->RegisterName("t", service), FailsWith(HasSubstr("Calculator doesn't have")));
  service.Add("Add", [](const CallInfo&, int a, std::optional<int> b) {
    return Result<int>(a + b.value_or(0));
  });
  service.Add("Fail", [](const CallInfo&) { return Status(Error("no")); });
  service.Add("Crash", [](const CallInfo&) -> Status { throw std::runtime_error("oops"); });
  EXPECT_THAT(client_->RegisterName("", service), FailsWith("no service name for type Calculator"));
  ASSERT_OK(client_->RegisterName("t", service));

  const std::string note = R"({"jsonrpc":"2.0","method":"t_fail"})";
  const std::string big = CallOf(1, "t_add", "[100000]");
  const std::string too_large = Refusal("1", -32003, "response too large");
  const std::pair<std::string, std::string> cases[] = {
      {CallOf(1, "t_add", "[1,2]"), Reply(1, "3")},
      {"[" + note + "]" + CallOf(1, "t_add", "[1]"), Reply(1, "1")},
      {CallOf(1, "t_add"), Refusal("1", -32602, "missing value for required argument 0")},
      {CallOf(1, "t_add", "[1,2,3]"), Refusal("1", -32602, "too many arguments, want at most 2")},
      {CallOf(1, "t_add", "{}"), Refusal("1", -32602, "non-array args")},
      {CallOf(1, "t_fail"), Refusal("1", -32000, "no")},
      {CallOf(1, "t_crash"), Refusal("1", -32603, "method handler crashed")},
      {CallOf(1, "add"), Refusal("1", -32601, "the method add does not exist/is not available")},
      {CallOf(1, "t_subscribe", R"(["x"])"),
       Refusal("1", -32601, R"(no "x" subscription in t namespace)")},
      {CallOf(1, "t_subscribe", "[1]"),
       Refusal("1", -32602, "expected subscription name as first argument")},
      {CallOf(1, "t_unsubscribe", R"(["0x1"])"), Refusal("1", -32000, "subscription not found")},
      {R"({"jsonrpc":"1.0","id":"x","method":"t_add"})",
       Refusal("\"x\"", -32600, "invalid request")},
      {R"({"jsonrpc":"2.0","id":{},"method":"t_add"})", Refusal("null", -32600, "invalid request")},
      {"null\n", Refusal("null", -32600, "invalid request")},
      {"[]", Refusal("null", -32600, "empty batch")},
      {fmt::format("[{0},{1},{1},{1},{1}]", note, big),
       "[" + Refusal("1", -32600, "batch too large") + "]"},
      {fmt::format("[{0},{0},{1},{0}]", big, note),
       fmt::format("[{0},{0},{1}]", Reply(1, "100000"), too_large)},
  };
  for (const auto& [request, answer] : cases) {
    peer_.Write(request);
    EXPECT_EQ(peer_.ReadLine(), answer) << request;
  }
}

TEST_F(RPCStream, ServedSubscriptionTellsItsIDBeforeAnyValue) {
  Channel<Subscription> served;
  Service service;
  service.Add("Ticks", [&](const CallInfo& call, int count) -> Result<Subscription> {
    const Subscription subscription = call.Notifier->CreateSubscription();
    for (int tick = 0; tick < count; ++tick) {
      CV_TRY(call.Notifier->Notify(subscription.ID, tick));
    }
    served.TrySend(subscription);
    return subscription;
  });
  ASSERT_OK(client_->RegisterName("eth", service));

  peer_.Write(CallOf(1, "eth_subscribe", R"(["ticks",2])"));
  for (const std::string& expected : {Reply(1, R"("0xa")"), Event("0"), Event("1")}) {
    EXPECT_EQ(peer_.ReadLine(), expected);
  }
  peer_.Write(CallOf(2, "eth_unsubscribe", R"(["0xa"])"));
  EXPECT_EQ(peer_.ReadLine(), Reply(2, "true"));
  EXPECT_FALSE(Must(served.Receive(context_)).Err->TrySend(ErrEOF)) << "the channel is closed";
}

TEST(RPCHandler, AnswersWhatIsLeftAtTheDeadlineAsTimedOut) {
  test::ManualClock clock;
  const Context context(clock);
  const test::TempDir directory;
  test::Listener listener(directory / "ipc");
  const auto codec = Must(ConnectIPC(context, directory / "ipc"));
  test::Wire peer = listener.Accept();

  Channel<int> started;
  Channel<int> release;
  Service service;
  service.Add("Quick", [](const CallInfo&) { return Result<int>(1); });
  service.Add("Slow", [&](const CallInfo&) {
    started.TrySend(0);
    return release.Receive(context);
  });
  const auto registry = std::make_shared<ServiceRegistry>();
  ASSERT_OK(registry->RegisterName("t", service));

  Handler handler(context.WithTimeout(3s), codec, {.Services = registry}, log::Logger());
  handler.Serve(
      Must(Packet::From(JSON("[" + CallOf(1, "t_quick") + "," + CallOf(2, "t_slow") + "]"))));
  ASSERT_OK(started.Receive(context));
  clock.Advance(3s);
  EXPECT_EQ(peer.ReadLine(),
            "[" + Reply(1, "1") + "," + Refusal("2", -32002, "request timed out") + "]");
  release.Close();
}

TEST(RPCHandler, ACallHasTheShorterOfItsContextsAndItsServersTime) {
  test::ManualClock clock;
  const Context context(clock);
  EXPECT_EQ(ContextRequestTimeout(context), std::nullopt);
  EXPECT_EQ(ContextRequestTimeout(context, DefaultHTTPTimeouts), 29'900ms);
  EXPECT_EQ(ContextRequestTimeout(context.WithTimeout(3s), DefaultHTTPTimeouts), 3s);
  EXPECT_EQ(ContextRequestTimeout(context.WithTimeout(3s), {.WriteTimeout = 1s}), 900ms);
}

TEST(RPCStandardStreams, CloseNeitherWaitsForInputNorClosesTheStreams) {
  int in[2];
  int out[2];
  ASSERT_EQ(pipe(in) + pipe(out), 0);
  File ends[] = {{in[0], "in"}, {in[1], "in"}, {out[0], "out"}, {out[1], "out"}};

  const Context context;
  const auto client =
      Must(Client::Dial(context, [&](const Context&) { return ConnectIO(in[0], out[1]); }));
  auto call = InBackground([&] { return client->Call<int>(context, "a"); });
  Bytes request(100);
  EXPECT_THAT(ends[2].Read(request), Gives(38));
  ASSERT_OK(ends[1].Write(AsBytes(Reply(1, "5"))));
  EXPECT_THAT(call.get(), Gives(5));

  client->Close();
  EXPECT_OK(ends[3].Write(AsBytes("still open")));
}

TEST(RPCText, IdentifiersAndErrorData) {
  EXPECT_EQ(EncodeID(Bytes(16)), "0x0");
  EXPECT_EQ(EncodeID(Bytes{0, 1, 0}), "0x100");
  EXPECT_NE(NewID(), NewID());

  EXPECT_EQ(FormatErrorData(JSON(R"({"a": 1})")), R"({"a":1})");
  const std::string text = Quote(std::string(5000, 'x'));
  EXPECT_EQ(FormatErrorData(JSON(text)), text.substr(0, 1024) + "... (truncated)");
}

}  // namespace
}  // namespace cv::rpc
