#include "base/base64.h"
#include "base/defer.h"
#include "base/json/encode.h"
#include "net/rpc/client.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/peer.h"
#include "support/table_environment.h"
#include "support/temp_dir.h"

namespace cv::rpc {
namespace {

using namespace std::chrono_literals;
using test::InBackground;
using testing::AllOf;
using testing::EndsWith;
using testing::Not;

constexpr int kText = 1;
constexpr int kPing = 9;
constexpr int kPong = 10;

constexpr std::string_view kSeven = R"({"jsonrpc":"2.0","id":1,"result":7})";

ClientOptions WithEnvironment(const std::string& name, const std::string& value) {
  return {.HTTPClient = std::make_shared<net::HTTPClient>(test::TableEnvironment({{name, value}}))};
}

class RPCWeb : public testing::Test {
 protected:
  /// Answers the next HTTP request, and gives it.
  auto Answer(std::string status, std::string_view body, std::string more_lines = "") {
    return InBackground([=, this] {
      test::Wire wire = listener_.Accept();
      std::string request = wire.ReadRequest();
      wire.Write(test::HTTPReply(status, body, more_lines));
      return request;
    });
  }

  auto Dial(std::string url, ClientOptions options = {}) {
    return InBackground([=, this] { return Client::Dial(context_, url, options); });
  }

  test::ManualClock clock_;
  Context context_{clock_};
  test::Listener listener_;
};

TEST_F(RPCWeb, HTTPSendsHeadersAndJudgesReplies) {
  const auto client = Must(Client::Dial(context_, "HTTP://" + listener_.Host(),
                                        {.Headers = {{"accept", {"anything"}}}}));
  client->SetHeader("x-api-key", "k");

  auto request = Answer("200 OK", R"({"id":"other","result":7} trailing)");
  EXPECT_THAT(client->Call<int>(context_, "m", 1, "a"), Gives(7));
  EXPECT_THAT(request.get(),
              AllOf(HasSubstr("Accept: anything\r\n"), Not(HasSubstr("Accept: application")),
                    HasSubstr("Content-Type: application/json\r\n"), HasSubstr("X-Api-Key: k\r\n"),
                    EndsWith(R"({"jsonrpc":"2.0","id":1,"method":"m","params":[1,"a"]})")));

  const std::string cases[][3] = {
      {"404 Not Found", "", "404 Not Found"},
      {"500 Internal Server Error", "oops", "500 Internal Server Error: oops"},
      {"200 OK", "", "EOF"},
      {"200 OK", "{\"result\":", "unexpected EOF"},
      {"200 OK", "null", "JSON-RPC response has no result"},
      {"200 OK", R"({"error":{"code":"x","message":"no"},"result":1})", "no"},
  };
  for (const auto& [status, body, message] : cases) {
    request = Answer(status, body);
    EXPECT_THAT(client->Call(context_, "m"), FailsWith(message));
  }

  request = Answer("204 No Content", "");
  EXPECT_OK(client->Notify(context_, "m"));
  EXPECT_THAT(request.get(), EndsWith(R"({"jsonrpc":"2.0","method":"m"})"));

  // The notification has used up the identifier 8.
  request = Answer("200 OK", kSeven);
  BatchElem calls[] = {{"m"}};
  EXPECT_THAT(client->BatchCall(context_, calls), FailsWith(HasSubstr("object")));
  EXPECT_THAT(request.get(), EndsWith(R"([{"jsonrpc":"2.0","id":9,"method":"m"}])"));

  Channel<int> values;
  EXPECT_TRUE(IsNotificationsUnsupported(client->EthSubscribe(context_, values, "x").error()));
}

TEST_F(RPCWeb, HTTPHeadersCanBeSetForSomeCallsOnly) {
  const auto client =
      Must(Client::Dial(context_, "http://" + listener_.Host(), {.Headers = {{"A", {"all"}}}}));
  const auto special = client->WithHeaders({{"a", {"some"}}})->WithHeaders({{"b", {"too"}}});

  auto request = Answer("200 OK", kSeven);
  EXPECT_OK(special->Call(context_, "m"));
  EXPECT_THAT(request.get(), AllOf(HasSubstr("A: some\r\nAcc"), HasSubstr("B: too\r\n")));

  request = Answer("200 OK", kSeven);
  EXPECT_OK(client->Call(context_, "m"));
  EXPECT_THAT(request.get(), AllOf(HasSubstr("A: all"), Not(HasSubstr("B: ")), HasSubstr(":2,")));
}

TEST_F(RPCWeb, HTTPKeepsCredentialsFromAnotherHostAndFromErrors) {
  test::Listener other;
  const auto client = Must(Client::Dial(context_, "http://me:secret@" + listener_.Host()));
  const std::string location = "http://" + ReplaceAll(other.Host(), "127.0.0.1", "localhost");
  auto first = Answer("307 Temporary Redirect", "", "Location: " + location + "\r\n");
  auto call = InBackground([&] { return client->Call(context_, "m"); });

  test::Wire wire = other.Accept();
  EXPECT_THAT(first.get(), HasSubstr("Authorization: Basic"));
  EXPECT_THAT(wire.ReadRequest(), AllOf(Not(HasSubstr("Authorization")), EndsWith(R"("m"})")));
  context_.Cancel();
  EXPECT_THAT(call.get(), AllOf(FailsWith(ErrCanceled), FailsWith(Not(HasSubstr("secret")))));
}

TEST(URLs, ShowNoCredentialsNorKeys) {
  const std::string_view cases[][3] = {
      // URL, as a node's, as a download's
      {"https://me:pw@host:8545/v3/KEY?apikey=KEY2#f", "https://***:***@host:8545/***?***#***",
       "https://***:***@host:8545/v3/KEY?***#***"},
      {"wss://token@host/", "wss://***@host/", "wss://***@host/"},
      {"http://host/a@b", "http://host/***", "http://host/a@b"},
      {"me:pw@host:1/x", "***:***@host:1/***", "***:***@host:1/x"},
      {"http://[", "http://[", "http://["},
  };
  for (const auto& [url, node, download] : cases) {
    EXPECT_EQ(net::RedactURL(url), node) << url;
    EXPECT_EQ(net::RedactURLKeepingPath(url), download) << url;
  }

  const std::string url = "https://me:secret@host/v3/KEY123?apikey=KEY456";
  EXPECT_EQ(net::ScrubURL("no " + url + " nor v3/KEY123 nor apikey=KEY456 for secret", url),
            "no https://***:***@host/***?*** nor *** nor *** for ***");
}

TEST(URLs, HideCredentialsInEveryFormThatARequestCarriesThem) {
  const std::string_view cases[][3] = {
      // URL, a reply that quotes the request, as shown
      {"http://user:SECRETPW@host", "auth=Basic dXNlcjpTRUNSRVRQVw== for user",
       "auth=Basic *** for ***"},
      // Decoded and escaped again, as a gateway may quote them.
      {"http://me:p%40ssw0rd@host", "Basic bWU6cEBzc3cwcmQ= p@ssw0rd p%40ssw0rd",
       "Basic *** *** ***"},
      {"http://me:p@ssw0rd@host", "p%40ssw0rd bWU6cEBzc3cwcmQ=", "*** ***"},
      // A user without a password goes out with and without the colon.
      {"http://tok3n@host", "Basic dG9rM246 Basic dG9rM24=", "Basic *** Basic ***"},
      // A malformed escape is taken as typed.
      {"http://me:50%zz@host", "50%zz", "***"},
      // JSON that escapes the slashes of base64, and a short pair quoted as it is.
      {"http://user:%3F%3F%3F%3F@host", R"("auth": "Basic dXNlcjo\/Pz8\/")",
       R"("auth": "Basic ***")"},
      {"http://bob:pw1@host", "creds=bob:pw1", "creds=***"},
      // Base64 unpadded, and escaped as a URL escapes it, in either case.
      {"http://user:SECRETPW@host", "Basic dXNlcjpTRUNSRVRQVw, ok", "Basic ***, ok"},
      {"http://me:p%3E%3E%3E%3E%3F%3E@host",
       "?auth=Basic%20bWU6cD4%2BPj4%2FPg%3D%3D&a=bWU6cD4%2bPj4%2fPg%3d%3d",
       "?auth=Basic%20***&a=***"},
      // Cut short: any start of it after "Basic ", and one of six characters or more anywhere.
      {"http://user:SECRETPW@host", "Authorization: Basic dXNlcjpTRUNSRV...\r\n",
       "Authorization: Basic ***...\r\n"},
      {"http://user:SECRETPW@host", "authorization: basic dX (cut)",
       "authorization: basic *** (cut)"},
      {"http://user:SECRETPW@host", "quoted dXNlcjpTRU; dXNlcjpTRUNSRVRQVw%3", "quoted ***; ***"},
      {"http://me:p%3E%3E%3E%3E%3F%3E@host", R"({"auth":"bWU6cD4+Pj4\/P"})", R"({"auth":"***"})"},
      {"http://user:SECRETPW@host", R"j({"error":"\"Basic dXNlcjpTRUNSRV\" (cut)"})j",
       R"j({"error":"\"Basic ***\" (cut)"})j"},
      // Cut at the front too, where what is left still decodes to most of the pair.
      {"http://user:SECRETPW@host", "echo=cjpTRUNSRVRQVw== and RUNSRVRQVw==", "echo=*** and ***"},
      // Ordinary text stays: a short word that only may be a start, and one within another.
      {"http://user:SECRETPW@host", "Basic realm=node, dXNl, XdXNlcjpTRU",
       "Basic realm=node, dXNl, XdXNlcjpTRU"},
      // No password, or an empty one: the pair goes out with a colon.
      {"http://user:@host", "Basic dXNlcjo= Basic dXNlcjo Basic dXNlcjo%3D",
       "Basic *** Basic *** Basic ***"},
      {"http://tok3n@host", "Basic dG9rM2 dG9rM246", "Basic *** ***"},
  };
  for (const auto& [url, reply, shown] : cases) {
    EXPECT_EQ(net::ScrubURL(reply, url), shown) << url;
  }
}

// A gateway quotes the request's lines, its Basic authorization among them.
TEST_F(RPCWeb, RepliesAreQuotedWithoutTheCredentialsOfTheURL) {
  const std::string secrets[] = {"SECRETPW", base64::Encode(AsBytes("user:SECRETPW"))};
  const auto client = Must(Client::Dial(context_, "http://user:SECRETPW@" + listener_.Host()));
  const auto echo = [&](std::string status, std::function<std::string(std::string)> quote) {
    return InBackground([=, this] {
      test::Wire wire = listener_.Accept();
      wire.Write(test::HTTPReply(status, quote(wire.ReadRequest())));
    });
  };

  auto answered =
      echo("502 Bad Gateway", [](std::string request) { return "upstream failed for " + request; });
  const Result<json::Value> refused = client->Call(context_, "m");
  answered.get();
  EXPECT_THAT(refused, FailsWith(AllOf(HasSubstr("502 Bad Gateway: upstream failed for POST / "),
                                       HasSubstr("Authorization: Basic ***\r\n"))));
  answered = echo("200 OK", [](const std::string& request) {
    return R"({"jsonrpc":"2.0","id":2,"error":{"code":-32000,"message":)" +
           Must(json::Marshal(request)) + "}}";
  });
  const Result<json::Value> denied = client->Call(context_, "m");
  answered.get();
  EXPECT_THAT(denied, FailsWith(HasSubstr("Authorization: Basic ***\r\n")));
  for (const std::string& secret : secrets) {
    EXPECT_THAT(refused, FailsWith(Not(HasSubstr(secret))));
    EXPECT_THAT(denied, FailsWith(Not(HasSubstr(secret))));
  }

  auto dialed = Dial("ws://user:SECRETPW@" + listener_.Host());
  test::Wire wire = listener_.Accept();
  const std::string upgrade = wire.ReadRequest();
  const size_t from = upgrade.find("Basic ");
  const std::string authorization = upgrade.substr(from, upgrade.find('\r', from) - from);
  wire.Write(test::HTTPReply("403 Forbidden " + authorization, ""));
  const auto socket = dialed.get();
  EXPECT_THAT(socket, FailsWith(HasSubstr("(HTTP status 403 Forbidden Basic ***)")));
  for (const std::string& secret : secrets) {
    EXPECT_THAT(socket, FailsWith(Not(HasSubstr(secret))));
  }
}

TEST_F(RPCWeb, AnAuthHookCanStopARequest) {
  const ClientOptions options{.Auth = [](net::Headers&) { return Status(Error("no token")); }};
  const auto client = Must(Client::Dial(context_, "http://" + listener_.Host(), options));
  EXPECT_THAT(client->Call(context_, "m"), FailsWith("no token"));
  EXPECT_THAT(Client::Dial(context_, "ws://" + listener_.Host(), options), FailsWith("no token"));
}

TEST_F(RPCWeb, WebSocketSendsDecodedCredentialsAndReportsARefusal) {
  auto request = Answer("403 Forbidden", "");
  EXPECT_THAT(Dial("ws://me:p%40ss@" + listener_.Host() + "?key=1").get(),
              FailsWith(EndsWith(" (HTTP status 403 Forbidden)")));
  EXPECT_THAT(request.get(),
              AllOf(testing::StartsWith("GET /?key=1 HTTP/1.1"),
                    HasSubstr("Authorization: Basic " + base64::Encode(AsBytes("me:p@ss")))));
}

TEST_F(RPCWeb, WebSocketRefusesOverlongCredentials) {
  const std::string url = fmt::format("ws://me:{}@{}", std::string(70'000, 'x'), listener_.Host());
  EXPECT_THAT(Client::Dial(context_, url), FailsWith("websocket: header limit exceeded"));
}

TEST_F(RPCWeb, WebSocketHandshakeEndsWithItsContext) {
  auto dial = Dial("ws://" + listener_.Host());
  test::Wire silent = listener_.Accept();
  silent.ReadRequest();
  context_.Cancel();
  EXPECT_THAT(dial.get(), FailsWith("context canceled"));
}

TEST_F(RPCWeb, WebSocketGoesThroughAProxy) {
  auto dial = Dial("ws://node.invalid:8546", WithEnvironment("HTTP_PROXY", listener_.Host()));
  test::Wire proxy = listener_.Accept();
  EXPECT_THAT(proxy.ReadRequest(), testing::StartsWith("CONNECT node.invalid:8546 "));
  proxy.Write("HTTP/1.1 200 OK\r\n\r\n");
  EXPECT_THAT(proxy.Upgrade(), HasSubstr("Host: node.invalid:8546\r\n"));
  EXPECT_OK(dial.get());
}

TEST_F(RPCWeb, WebSocketVerifiesTLSAndCarriesLargeMessagesUpToTheLimit) {
  const test::TempDir directory;
  listener_.UseTLS(directory / "cert.pem");

  auto distrusting = Dial("wss://" + listener_.Host(), WithEnvironment("", ""));
  const test::Wire refused = listener_.Accept();
  EXPECT_THAT(distrusting.get(), FailsWith(HasSubstr("certificate")));

  const std::string large(4 << 20, 'x');
  const std::string reply = fmt::format(R"({{"jsonrpc":"2.0","id":1,"result":"{}"}})", large);
  ClientOptions options = WithEnvironment("SSL_CERT_FILE", directory / "cert.pem");
  options.WSMessageSizeLimit = reply.size();
  auto dial = Dial("wss://" + listener_.Host(), options);
  test::Wire peer = listener_.Accept();
  peer.Upgrade();
  const auto client = Must(dial.get());

  const auto echo = [&] { return client->Call<std::string>(context_, "echo", large); };
  auto call = InBackground(echo);
  EXPECT_TRUE(test::JSON(peer.ReadFrame().second)["params"].At(0).Text() == large);
  peer.WriteFrame(kText, reply);
  EXPECT_TRUE(Must(call.get()) == large);

  call = InBackground(echo);
  peer.ReadFrame();
  peer.WriteFrame(kText, ReplaceAll(reply, R"("id":1)", R"("id": 2)"));
  EXPECT_THAT(call.get(), FailsWith(HasSubstr("limit")));
}

TEST_F(RPCWeb, WebSocketLetsGoOfAPeerWhoseMessageIsOverTheLimit) {
  for (const bool secure : {false, true}) {
    const test::TempDir directory;
    ClientOptions options;
    if (secure) {
      listener_.UseTLS(directory / "cert.pem");
      options = WithEnvironment("SSL_CERT_FILE", directory / "cert.pem");
    }
    options.WSMessageSizeLimit = 1024;
    auto dial = Dial(fmt::format("{}://{}", secure ? "wss" : "ws", listener_.Host()), options);
    test::Wire peer = listener_.Accept();
    peer.Upgrade();
    const auto client = Must(dial.get());

    auto call = InBackground([&] { return client->Call(context_, "m"); });
    peer.ReadFrame();
    // Far more than the buffers of a loopback connection hold, so the peer can finish writing only
    // once the client has let go of the connection.
    peer.WriteFrame(kText, std::string(64 << 20, ' '));
    EXPECT_FALSE(peer.Stalled()) << "the client kept the connection without reading it " << secure;
    EXPECT_THAT(call.get(), FailsWith(HasSubstr("limit"))) << secure;
  }
}

TEST_F(RPCWeb, WebSocketPingsWhenIdleAndDropsASilentPeer) {
  auto dial = Dial("ws://" + listener_.Host());
  test::Wire peer = listener_.Accept();
  peer.Upgrade();
  const auto client = Must(dial.get());

  clock_.Advance(20s);
  ASSERT_OK(client->Notify(context_, "a"));
  EXPECT_EQ(peer.ReadFrame().first, kText);
  clock_.Advance(29s);
  ASSERT_OK(client->Notify(context_, "b"));
  EXPECT_EQ(peer.ReadFrame().first, kText) << "each message puts the ping off";

  // The two notifications have used up the identifiers 1 and 2.
  auto call = InBackground([&] { return client->Call<int>(context_, "c"); });
  peer.ReadFrame();
  peer.WriteFrame(kText, ReplaceAll(std::string(kSeven), R"("id":1)", R"("id":3)"));
  EXPECT_THAT(call.get(), Gives(7));

  clock_.Advance(30s);
  EXPECT_EQ(peer.ReadFrame().first, kPing);
  peer.WriteFrame(kPong, "");
  peer.WriteFrame(kPing, "");
  EXPECT_EQ(peer.ReadFrame().first, kPong) << "so our pong has been read";

  clock_.Advance(30s);
  EXPECT_EQ(peer.ReadFrame().first, kPing);
  call = InBackground([&] { return client->Call<int>(context_, "d"); });
  peer.ReadFrame();
  // The call has been written once another write has had its turn.
  ASSERT_OK(client->Notify(context_, "e"));
  clock_.Advance(30s);
  EXPECT_THAT(call.get(), FailsWith(ErrTimeout));
}

/// A node behind a balancer. The first connection answers `answered` calls and then nothing, not
/// even pings, though it goes on reading; the next one answers every call. Each call that arrives
/// is reported on `calls`.
class StallingNode {
 public:
  enum Arrival { kIgnored, kAnsweredFirst, kAnsweredSecond };

  StallingNode(test::Listener& listener, test::ManualClock& clock, int answered)
      : listener_(listener), clock_(clock), answered_(answered) {}

  /// Serves the first connection, which the caller then dials.
  void ServeFirst() {
    first_ = InBackground([this] {
      test::Wire wire = listener_.Accept();
      wire.Upgrade();
      for (int served = 0;;) {
        const auto [opcode, payload] = wire.ReadFrame();
        if (opcode < 0) {
          break;
        }
        if (opcode == kPing) {
          ++pings_;
        } else if (opcode == kText && served++ < answered_) {
          Answer(wire, payload, kAnsweredFirst);
        } else if (opcode == kText) {
          calls.TrySend(kIgnored);
        }
      }
      first_closed_ = true;
    });
  }

  /// Serves the connection that replaces the first, if one comes.
  void ServeSecond() {
    second_ = InBackground([this] {
      test::Wire wire = listener_.Accept();
      reconnected_at_ = clock_.Now();
      wire.Upgrade();
      for (auto frame = wire.ReadFrame(); frame.first >= 0; frame = wire.ReadFrame()) {
        if (frame.first == kText) {
          Answer(wire, frame.second, kAnsweredSecond);
        }
      }
    });
  }

  /// Joins the threads, once the client has let go of its connections.
  void Stop() {
    listener_.Close();
    for (std::future<void>* thread : {&first_, &second_}) {
      if (thread->valid()) {
        thread->get();
      }
    }
  }

  /// Waits until the client's keep-alive has done what the clock's last move asked of it: it
  /// sleeps again, or has given up the first connection.
  void Settle() const {
    for (int polls = 0; clock_.Sleepers(Duration::max()) == 0 && !first_closed_; ++polls) {
      ASSERT_LT(polls, 10'000) << "the keep-alive neither sleeps nor has let go";
      std::this_thread::sleep_for(1ms);
    }
  }

  int Pings() const { return pings_; }

  /// When the second connection came; only after its first call has been reported.
  TimePoint ReconnectedAt() const { return reconnected_at_; }

  Channel<Arrival> calls;

 private:
  void Answer(test::Wire& wire, const std::string& call, Arrival arrival) {
    const std::string id = test::JSON(call)["id"].String();
    wire.WriteFrame(kText, fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":7}})", id));
    calls.TrySend(arrival);
  }

  test::Listener& listener_;
  test::ManualClock& clock_;
  const int answered_;

  std::atomic<int> pings_ = 0;
  std::atomic<bool> first_closed_ = false;
  TimePoint reconnected_at_;
  std::future<void> first_;
  std::future<void> second_;
};

TEST_F(RPCWeb, WebSocketReplacesAConnectionOnWhichCallsGoUnanswered) {
  // Calls come every few seconds, as the polls for a receipt do, each giving up after 4 seconds.
  constexpr auto kStep = 5s;
  constexpr auto kCallTimeout = 4s;
  constexpr auto kStageTimeout = 300s;
  StallingNode node(listener_, clock_, /*answered=*/3);
  node.ServeFirst();
  const auto client = Must(Dial("ws://" + listener_.Host()).get());
  node.ServeSecond();
  const Defer stop([&] {
    client->Close();
    node.Stop();
  });

  TimePoint last_answer;  // on the first connection
  int unanswered = 0;
  bool reconnected = false;
  for (const TimePoint start = clock_.Now();
       !reconnected && clock_.Now() - start < kStageTimeout;) {
    const Context call_context = context_.WithTimeout(kCallTimeout);
    auto call = InBackground([&] { return client->Call<int>(call_context, "eth_blockNumber"); });
    const auto arrival = node.calls.Receive(Context().WithTimeout(10s));
    if (!arrival) {
      call_context.Cancel();
      FAIL() << "the call reached no connection";
    }

    // An answer is read before the clock moves on, so that the keep-alive sees it when it came.
    if (*arrival != StallingNode::kIgnored) {
      EXPECT_THAT(call.get(), Gives(7));
      if (*arrival == StallingNode::kAnsweredFirst) {
        last_answer = clock_.Now();
      }
      reconnected = *arrival == StallingNode::kAnsweredSecond;
      clock_.Advance(kStep);
    } else {
      clock_.Advance(kStep);
      EXPECT_THAT(call.get(), Fails());
      ++unanswered;
    }
    node.Settle();
  }

  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(clock_.Now() - last_answer);
  ASSERT_TRUE(reconnected) << "no call reconnected in the " << waited.count()
                           << " s after the last answer; " << unanswered << " went unanswered";
  // The silent node was pinged 30 seconds after its last answer, and let go of 30 seconds later.
  EXPECT_EQ(node.ReconnectedAt() - last_answer, 60s);
  EXPECT_EQ(unanswered, 11);
  EXPECT_EQ(node.Pings(), 1);
}

}  // namespace
}  // namespace cv::rpc
