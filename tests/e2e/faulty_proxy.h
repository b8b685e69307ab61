#pragma once

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "net/http.h"
#include "support/peer.h"

namespace cv::test {

enum class Mishap {
  kHangUp,      ///< The request never reaches the node.
  kReset,       ///< Nor here, and the connection is reset.
  kHTTPError,   ///< Nor here, and the answer is status 503.
  kThrottled,   ///< Nor here, and the answer is status 429.
  kRetryLater,  ///< Nor here, and the answer is status 429 with `Fault::RetryAfter`.
  kLostReply,   ///< The node acts on it, and then the connection drops.
  kGarbage,     ///< The node acts on it, and the answer is no JSON.
  kCutOff,      ///< The node acts on it, and the connection closes halfway through the answer.
  kEviction,    ///< The node takes the transaction, and drops it from its pool.
  kOtherHash,   ///< The block in the answer has a header that doesn't hash to its hash.
  kNarrowLogs,  ///< A query of logs over more than `kMaxLogBlocks` blocks is refused.
  kNodeError,   ///< The node answers with an error of its own, not one of the call.
  kAnyLogs,     ///< A query of logs gets every log of its blocks, whatever its filter.
  kNoHistory,   ///< A read of the state at a block given by its number is refused.
  kForgedLogs,  ///< A query of logs gets them with another address in the first word it names.
  kLagging,     ///< The answer is one that the node gave `Lag` requests of the method earlier.
  /// A replica whose head is behind: a read at "latest" finds no code, and one at a block that
  /// it lacks is refused.
  kBehind,
  kHeld,  ///< The request reaches the node once `Fault::Hold` has returned.
  /// An empty result is replaced by the last that was not, as a cache that keeps stale code.
  kRepeating,
  /// The request never reaches the node, and the answer is status 502 with its lines quoted, as a
  /// gateway's page of errors may show them: as `Fault::Quote` gives them, if there is one.
  kQuotesRequest,
  /// A look-up of a transaction or of its receipt by hash is answered null, as a node that keeps no
  /// index of old transactions answers; other requests pass.
  kNoTransactionIndex,
  /// The request never reaches the node, and the answer is `Fault::Answer`.
  kAnswers,
  /// As `kNoTransactionIndex`, for a transaction whose receipt the node gave once: an index that
  /// keeps only the newest transactions of a busy chain has dropped it by the next look-up.
  kReceiptOnce,
};

/// Names no method, but is in every request, so that a fault of it strikes each.
inline constexpr std::string_view kEveryMethod = "jsonrpc";

inline constexpr uint64_t kMaxLogBlocks = 100;

/// Which requests go wrong, and how.
struct Fault {
  static constexpr uint64_t kForGood = UINT64_MAX;

  test::Mishap Mishap = Mishap::kHangUp;
  std::string Method;
  uint64_t Spared = 0;  ///< So many requests of the method pass first.
  uint64_t Times = 1;
  uint64_t Every = 1;  ///< Of those, only the first of each so many go wrong.
  /// If set, a request of the method counts, in `Spared` and `Times` as in `Seen`, only where
  /// this holds; it runs on the proxy's thread with the request's body. `kLagging` keeps the
  /// answers to the others too, which a stale answer may be.
  std::function<bool(const std::string& request)> When;
  uint64_t Lag = 3;  ///< For `kLagging`; the oldest answer stands in for one that is missing.
  /// For `kHeld`; runs on the proxy's thread with the request's body.
  std::function<void(const std::string& request)> Hold;
  std::string RetryAfter = "1";  ///< For `kRetryLater`.
  /// For `kQuotesRequest`; gives what the page shows of the request's lines.
  std::function<std::string(const std::string& lines)> Quote;
  /// For `kAnswers`: what follows the id in the answer, its result or its error.
  std::string Answer;
};

/// Stands before a node's HTTP endpoint, and passes on one request at a time.
class FaultyProxy {
 public:
  FaultyProxy(std::string node, Fault fault);
  ~FaultyProxy() { listener_.Close(); }

  std::string Host() const { return listener_.Host(); }

  /// Whether no request was being served at any time since the last call.
  bool WasIdle() { return !touched_.exchange(false) && !serving_; }

  /// Whether no request is being served now.
  bool IsIdle() const { return !serving_; }

  /// For `Fault::Hold`: whether the client of the request has given up on it.
  bool ClientHungUp() const { return serving_wire_ != nullptr && serving_wire_->HungUp(); }

  bool HasStruck() const { return seen_ > fault_.Spared; }

  /// How many requests of the fault's method came.
  uint64_t Seen() const { return seen_; }

 private:
  void Serve();

  /// A whole HTTP reply, or nothing, which hangs up on the client: also where an exchange with
  /// the node failed while the request was served. A node under load may reset a connection, and
  /// the client asks again, as it would ask the node itself.
  std::string Answer(const std::string& request);
  std::string Reply(const std::string& request);
  std::string Spoil(const std::string& request);

  /// The node's answer, to pass on as it is.
  std::string Pass(const std::string& request);

  /// The node's answer; where the exchange failed, marks the request unanswered and gives an
  /// error, which no mishap passes on.
  std::string Forward(const std::string& request);
  void Tell(std::string_view method, std::string_view params);

  /// Keeps an answer to the fault's method for `kLagging` and `kRepeating`, unless the node gave
  /// none, and gives it back.
  std::string Remember(std::string answer);

  const std::string node_;
  const Fault fault_;
  std::atomic<uint64_t> seen_ = 0;
  std::atomic<bool> serving_ = false;
  std::atomic<bool> touched_ = false;
  std::vector<std::string> answers_;    ///< Only the serving thread touches these,
  std::set<std::string> given_;         ///< the transactions whose receipts it gave,
  std::string head_;                    ///< the lines of the request that it serves,
  const Wire* serving_wire_ = nullptr;  ///< the connection of that request,
  bool unanswered_ = false;             ///< whether an exchange for it failed,
  bool reset_ = false;                  ///< and whether its connection is to be reset.
  net::HTTPClient client_;
  Listener listener_;
  std::jthread thread_;
};

}  // namespace cv::test
