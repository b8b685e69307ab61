#include "net/eth/client.h"
#include "net/rpc/client.h"
#include "support/matchers.h"
#include "support/peer.h"
#include "support/skipping_clock.h"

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

}  // namespace
}  // namespace cv::eth
