#include "net/eth/client.h"
#include "net/rpc/client.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/peer.h"
#include "support/skipping_clock.h"
#include "support/temp_dir.h"

namespace cv::eth {
namespace {

using namespace std::chrono_literals;
using test::SkippingClock;

/// An HTTP node that gives the replies in turn, one connection each.
class ScriptedHTTPNode {
 public:
  /// A reply is a status and the lines of its header; "200 OK" answers with the number 7, another
  /// status of success with the first half of that answer.
  explicit ScriptedHTTPNode(std::vector<std::pair<std::string, std::string>> replies)
      : thread_([this, replies = std::move(replies)] {
          for (const auto& [status, lines] : replies) {
            test::Wire wire = listener_.Accept();
            if (!wire.IsOpen()) {
              return;
            }
            const std::string request = wire.ReadRequest();
            const std::string id =
                request.substr(request.find(R"("id":)") + 5,
                               request.find(",\"method\"") - request.find(R"("id":)") - 5);
            ++requests_;
            const std::string seven = R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":"0x7"})";
            const std::string body = status == "200 OK"          ? seven
                                     : status.starts_with("200") ? seven.substr(0, seven.size() / 2)
                                                                 : "busy";
            wire.Write(test::HTTPReply(status, body, lines));
          }
        }) {}

  ~ScriptedHTTPNode() { listener_.Close(); }

  std::string URL() const { return "http://" + listener_.Host(); }
  int Requests() const { return requests_; }

 private:
  test::Listener listener_;
  std::atomic<int> requests_ = 0;
  std::jthread thread_;
};

TEST(EthReads, AreTriedAgainAfterTransientFailuresAsLongAsTheNodeAsks) {
  const std::string busy = "429 Too Many Requests";
  const std::string down = "503 Service Unavailable";
  const std::string ok = "200 OK";
  // An answer that asks for a wait that can't be read, as often as the attempts go.
  const auto unreadable = [&](const std::string& asked) {
    std::vector<std::pair<std::string, std::string>> replies(
        5, {busy, "Retry-After: " + asked + "\r\n"});
    replies.emplace_back(ok, "");
    return replies;
  };
  const struct {
    std::vector<std::pair<std::string, std::string>> Replies;
    Duration Timeout;
    bool Succeeds;
    int Requests;
    Duration Least;       ///< The time that the read takes at least,
    Duration Most;        ///< and at most.
    std::string Failure;  ///< Its text, if it fails and the node asked for a wait.
  } cases[] = {
      {{{busy, "Retry-After: 3\r\n"},
        {down, "Retry-After: Thu, 01 Jan 1970 00:00:10 GMT\r\n"},
        {ok, ""}},
       1min,
       true,
       3,
       10s,
       10s},
      {{{down, ""}, {"502 Bad Gateway", ""}, {ok, ""}}, 1min, true, 3, 375ms, 750ms},
      // An answer cut off on the way is one that got lost.
      {{{"200 Cut Off", ""}, {ok, ""}}, 1min, true, 2, 125ms, 250ms},
      // Verdicts on the request are final.
      {{{"400 Bad Request", ""}, {ok, ""}}, 1min, false, 1, 0s, 0s},
      {{{"403 Forbidden", "Retry-After: 1\r\n"}, {ok, ""}}, 1min, false, 1, 0s, 0s},
      // The attempts are few, and none waits past the deadline.
      {{{down, ""}, {down, ""}, {down, ""}, {down, ""}, {down, ""}, {ok, ""}},
       1min,
       false,
       5,
       1875ms,
       3750ms},
      // A wait that the tool won't make is named as the node asked for it, before its answer.
      {{{busy, "Retry-After: 120\r\n"}, {ok, ""}},
       1min,
       false,
       1,
       0s,
       0s,
       "the node asked to wait 120 seconds (2m0s), longer than the 1m0s left before the deadline: "
       "429 Too Many Requests: busy"},
      {{{down, "Retry-After: 100000\r\n"}, {ok, ""}},
       48h,
       false,
       1,
       0s,
       0s,
       "the node asked to wait 100000 seconds (27h46m40s), longer than the 5m0s that the tool "
       "waits for it: 503 Service Unavailable: busy"},
      // Past what the clock's figures hold, however far: not the year that the tool takes it for.
      {{{busy, "Retry-After: 31536000000\r\n"}, {ok, ""}},
       48h,
       false,
       1,
       0s,
       0s,
       "the node asked to wait 31536000000 seconds, longer than the 5m0s that the tool waits for "
       "it: 429 Too Many Requests: busy"},
      {{{busy, "Retry-After: 18446744073709551616\r\n"}, {ok, ""}},
       48h,
       false,
       1,
       0s,
       0s,
       "the node asked to wait 18446744073709551616 seconds, longer than the 5m0s that the tool "
       "waits for it: 429 Too Many Requests: busy"},
      {{{down, "Retry-After: " + std::string(300, '9') + "\r\n"}, {ok, ""}},
       1min,
       false,
       1,
       0s,
       0s,
       "the node asked to wait " + std::string(40, '9') +
           "... (300 characters) seconds, longer than the 5m0s that the tool waits for it: 503 "
           "Service Unavailable: busy"},
      {{{busy, "Retry-After: Mon, 01 Jan 2300 00:00:00 GMT\r\n"}, {ok, ""}},
       48h,
       false,
       1,
       0s,
       0s,
       "the node asked to wait until Mon, 01 Jan 2300 00:00:00 GMT, longer than the 5m0s that the "
       "tool waits for it: 429 Too Many Requests: busy"},
      {{{down, "Retry-After: Sat, 01 Jan 2400 00:00:00 GMT\r\n"}, {ok, ""}},
       1min,
       false,
       1,
       0s,
       0s,
       "the node asked to wait until Sat, 01 Jan 2400 00:00:00 GMT, longer than the 5m0s that the "
       "tool waits for it: 503 Service Unavailable: busy"},
      {{{busy, "Retry-After: Thu, 01 Jan 1970 00:10:00 GMT\r\n"}, {ok, ""}},
       1min,
       false,
       1,
       0s,
       0s,
       "the node asked to wait until Thu, 01 Jan 1970 00:10:00 GMT (in 10m0s), longer than the "
       "5m0s that the tool waits for it: 429 Too Many Requests: busy"},
      // The two older forms of a date, which a recipient reads too.
      {{{busy, "Retry-After: Thursday, 01-Jan-70 00:10:00 GMT\r\n"}, {ok, ""}},
       1min,
       false,
       1,
       0s,
       0s,
       "the node asked to wait until Thursday, 01-Jan-70 00:10:00 GMT (in 10m0s), longer than the "
       "5m0s that the tool waits for it: 429 Too Many Requests: busy"},
      {{{busy, "Retry-After: Thu Jan  1 00:10:00 2300\r\n"}, {ok, ""}},
       1min,
       false,
       1,
       0s,
       0s,
       "the node asked to wait until Thu Jan  1 00:10:00 2300, longer than the 5m0s that the tool "
       "waits for it: 429 Too Many Requests: busy"},
      {{{busy, "Retry-After: 20\r\n"}, {busy, "Retry-After: 20\r\n"}, {ok, ""}},
       30s,
       false,
       2,
       20s,
       20s,
       "the node asked to wait 20 seconds, longer than the 10s left before the deadline: 429 Too "
       "Many Requests: busy"},
      // One that can't be read is named, and the attempts go on as they would without it.
      {unreadable("soon"), 1min, false, 5, 1875ms, 3750ms,
       "429 Too Many Requests: busy (the node asked to wait \"soon\", which is neither a number of "
       "seconds nor an HTTP date)"},
      {unreadable("-5"), 1min, false, 5, 1875ms, 3750ms,
       "429 Too Many Requests: busy (the node asked to wait \"-5\", which is neither a number of "
       "seconds nor an HTTP date)"},
      {unreadable("1.5"), 1min, false, 5, 1875ms, 3750ms,
       "429 Too Many Requests: busy (the node asked to wait \"1.5\", which is neither a number of "
       "seconds nor an HTTP date)"},
      {unreadable("Mon, 01 Jan 99999 00:00:00 GMT"), 1min, false, 5, 1875ms, 3750ms,
       "429 Too Many Requests: busy (the node asked to wait \"Mon, 01 Jan 99999 00:00:00 GMT\", "
       "which is neither a number of seconds nor an HTTP date)"},
  };
  for (const auto& [replies, timeout, succeeds, requests, least, most, failure] : cases) {
    SkippingClock clock;
    const ScriptedHTTPNode node(replies);
    const Context context = Context(clock).WithTimeout(timeout);
    Client client(Must(rpc::Client::Dial(context, node.URL())));

    const Result<uint64_t> number = client.BlockNumber(context);
    EXPECT_EQ(number.has_value(), succeeds) << replies.front().first;
    if (number) {
      EXPECT_EQ(*number, 7);
    }
    if (!failure.empty()) {
      EXPECT_THAT(number, FailsWith(failure));
      EXPECT_TRUE(!number && number.error().As<rpc::HTTPError>() != nullptr)
          << "the node's answer stays the cause";
    }
    EXPECT_EQ(node.Requests(), requests) << replies.front().first;
    EXPECT_GE(clock.Elapsed(), least) << replies.front().first;
    EXPECT_LE(clock.Elapsed(), most) << replies.front().first;
  }
}

TEST(EthReads, ATransactionIsNeverSentTwice) {
  SkippingClock clock;
  const ScriptedHTTPNode node({{"503 Service Unavailable", ""}, {"200 OK", ""}});
  const Context context(clock);
  Client client(Must(rpc::Client::Dial(context, node.URL())));

  const chain::Transaction tx = chain::NewTx(chain::DynamicFeeTx{.ChainID = 1});
  EXPECT_THAT(client.SendTransaction(context, tx), FailsWith("503 Service Unavailable: busy"));
  EXPECT_EQ(node.Requests(), 1);
}

/// A node over a WebSocket or a local socket that meets the requests in turn as the script says,
/// on as many connections as the client opens. A fault ends its connection.
class ScriptedStreamNode {
 public:
  enum Reply {
    kAnswer,   ///< The number 7.
    kDrop,     ///< No answer at all.
    kHalf,     ///< The first half of the answer; over a WebSocket, half of its frame.
    kGarbage,  ///< Something that is no JSON, as a gateway in trouble gives.
  };

  /// With `then_gone`, nobody listens once the script is done.
  ScriptedStreamNode(bool websocket, std::vector<Reply> replies, bool then_gone)
      : websocket_(websocket),
        listener_(websocket ? test::Listener() : test::Listener(directory_ / "node.ipc")),
        thread_([this, replies = std::move(replies), then_gone] {
          Serve(replies);
          if (then_gone) {
            listener_.Close();
          }
        }) {}

  ~ScriptedStreamNode() { listener_.Close(); }

  std::string URL() const {
    return websocket_ ? "ws://" + listener_.Host() : (directory_ / "node.ipc").native();
  }
  int Requests() const { return requests_; }

 private:
  void Serve(const std::vector<Reply>& replies) {
    std::optional<test::Wire> wire;
    for (size_t next = 0; next < replies.size();) {
      if (!wire) {
        wire.emplace(listener_.Accept());
        if (!wire->IsOpen()) {
          return;
        }
        if (websocket_) {
          wire->Upgrade();
        }
      }
      const std::string call = ReadCall(*wire);
      if (call.empty()) {  // The client let go of this connection.
        wire.reset();
        continue;
      }
      ++requests_;
      const std::string answer = fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":"0x7"}})",
                                             test::JSON(call)["id"].String());
      switch (replies[next++]) {
        case kAnswer:
          Send(*wire, answer);
          continue;
        case kDrop:
          break;
        case kHalf:
          if (websocket_) {
            // A text frame whose length is the whole answer's, cut off halfway.
            wire->Write(std::string{char(0x81), char(answer.size())} +
                        answer.substr(0, answer.size() / 2));
          } else {
            wire->Write(answer.substr(0, answer.size() / 2));
          }
          break;
        case kGarbage:
          Send(*wire, "<html>502 Bad Gateway</html>");
          break;
      }
      wire.reset();
    }
  }

  /// The next request's text, or nothing once the client has closed the connection.
  std::string ReadCall(test::Wire& wire) const {
    if (!websocket_) {
      return wire.ReadLine();
    }
    for (auto [opcode, payload] = wire.ReadFrame(); opcode >= 0 && opcode != kClose;
         std::tie(opcode, payload) = wire.ReadFrame()) {
      if (opcode == kText) {
        return payload;
      }
    }
    return "";
  }

  void Send(test::Wire& wire, const std::string& text) const {
    if (websocket_) {
      wire.WriteFrame(kText, text);
    } else {
      wire.Write(text + "\n");
    }
  }

  static constexpr int kText = 1;
  static constexpr int kClose = 8;

  const bool websocket_;
  const test::TempDir directory_;
  test::Listener listener_;
  std::atomic<int> requests_ = 0;
  std::jthread thread_;
};

/// Runs a request on the clock, moving it on to each pause of the retries (none is longer than
/// `kLongestPause`) until the request is done. The wait for an answer is longer, so the clock moves
/// only while the client pauses.
template <class Request>
auto RunPausing(test::ManualClock& clock, Request request) {
  constexpr Duration kLongestPause = 9s;
  auto outcome = test::InBackground(std::move(request));
  while (outcome.wait_for(1ms) != std::future_status::ready) {
    clock.AdvanceToSleeper(kLongestPause);
  }
  return outcome.get();
}

TEST(EthReads, AreTriedAgainAfterAStreamConnectionBreaksBeforeTheAnswer) {
  using enum ScriptedStreamNode::Reply;
  const struct {
    std::vector<ScriptedStreamNode::Reply> Replies;
    bool ThenGone;
    bool Succeeds;
    int Requests;
    Duration Least;  ///< The time that the read takes at least,
    Duration Most;   ///< and at most.
  } cases[] = {
      {{kDrop, kAnswer}, false, true, 2, 125ms, 250ms},
      {{kHalf, kAnswer}, false, true, 2, 125ms, 250ms},
      {{kGarbage, kAnswer}, false, true, 2, 125ms, 250ms},
      {{kDrop, kHalf, kGarbage, kAnswer}, false, true, 4, 875ms, 1750ms},
      // The attempts are as few as over HTTP, whether the node keeps failing them,
      {{kDrop, kHalf, kDrop, kGarbage, kHalf, kAnswer}, false, false, 5, 1875ms, 3750ms},
      // or is no longer there to take the connections that replace the broken one.
      {{kDrop}, true, false, 1, 1875ms, 3750ms},
  };
  for (const bool websocket : {false, true}) {
    for (const auto& [replies, then_gone, succeeds, requests, least, most] : cases) {
      const std::string name = fmt::format("{}, replies {}{}", websocket ? "ws" : "ipc",
                                           fmt::join(replies, " "), then_gone ? ", then gone" : "");
      test::ManualClock clock;
      test::ManualClock idle;  // The connections' own timers never run out.
      const ScriptedStreamNode node(websocket, replies, then_gone);
      Client client(Must(rpc::Client::Dial(Context(idle), node.URL())));
      const Context context = Context(clock).WithTimeout(1min);
      const TimePoint start = clock.Now();

      const Result<uint64_t> number =
          RunPausing(clock, [&] { return client.BlockNumber(context); });
      EXPECT_EQ(number.has_value(), succeeds)
          << name << ": " << (number ? "" : number.error().String());
      if (number) {
        EXPECT_EQ(*number, 7) << name;
      } else {
        EXPECT_TRUE(rpc::IsTransient(number.error())) << name << ": " << number.error().String();
      }
      EXPECT_EQ(node.Requests(), requests) << name;
      EXPECT_GE(clock.Now() - start, least) << name;
      EXPECT_LE(clock.Now() - start, most) << name;
    }
  }
}

TEST(EthReads, ATransactionIsNeverSentTwiceOverAStreamEither) {
  for (const bool websocket : {false, true}) {
    for (const ScriptedStreamNode::Reply fault :
         {ScriptedStreamNode::kDrop, ScriptedStreamNode::kHalf}) {
      test::ManualClock clock;
      const ScriptedStreamNode node(websocket, {fault, ScriptedStreamNode::kAnswer}, false);
      Client client(Must(rpc::Client::Dial(Context(clock), node.URL())));

      const chain::Transaction tx = chain::NewTx(chain::DynamicFeeTx{.ChainID = 1});
      const Status sent = client.SendTransaction(Context(clock), tx);
      // The reply was lost: whoever sent it judges by what the node then holds.
      ASSERT_FALSE(sent) << websocket;
      EXPECT_TRUE(rpc::IsTransient(sent.error())) << sent.error().String();
      EXPECT_EQ(node.Requests(), 1);
    }
  }
}

}  // namespace
}  // namespace cv::eth
