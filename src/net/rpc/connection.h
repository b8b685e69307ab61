#pragma once

#include "base/mutex.h"
#include "net/rpc/handler.h"
#include "net/rpc/inbox.h"
#include "net/rpc/transport.h"

namespace cv::rpc {

/// How a request learns that its connection ended for `reason` before its answer came, or before
/// the request could go out: as a failure that may pass if it is made again, with no answer
/// (`ExchangeFailure`) or a broken one (`BrokenAnswer`), as over HTTP. A client that was closed
/// stays the final failure that it is.
Error Unanswered(const Error& reason);

/// One connection of a client. Its reader thread takes answers to the requests that wait for them,
/// notifications to their inboxes, and everything else to the handler.
class Connection {
 public:
  struct Pending;

  Connection(Clock& clock, std::shared_ptr<Codec> codec, const Serving& serving);
  ~Connection() { Shutdown(ErrClientQuit); }

  /// Writes a request. A connection that has ended fails with the reason.
  Result<std::shared_ptr<Pending>> Send(const Context& context, const Request& request);

  /// Waits for the answers to a request that was sent. Those that come later are dropped.
  Result<std::vector<Message>> Await(const Context& context, Pending& pending);

  /// Ends the connection, its requests and its subscriptions, and waits for nothing.
  void Shutdown(const Error& reason);

  bool HasEnded() const;

  /// Whether all its threads have finished, after it has ended.
  bool IsFinished() const { return finished_; }

  /// Waits until they have.
  void AwaitFinish() const { finished_.wait(false); }

 private:
  void ReadAll();

  /// Delivers what is meant for this side's requests and subscriptions, and gives the rest.
  Packet Route(const Packet& packet);

  /// Null for an answer that nobody waits for.
  std::shared_ptr<Pending> Claim(const Message& response) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void Deliver(const Message& notification) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void Forget(const Pending& pending) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  /// Tells the codec whether any request still waits, after a change.
  void ShowWaiting() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  /// Fails the requests and subscriptions. Gives the first reason that the connection was told.
  Error End(const Error& reason);

  Clock& clock_;
  const std::shared_ptr<Codec> codec_;
  const log::Logger logger_;
  Handler handler_;

  mutable Mutex mutex_;
  std::optional<Error> ended_ ABSL_GUARDED_BY(mutex_);
  std::map<std::string, std::shared_ptr<Pending>> pending_ ABSL_GUARDED_BY(mutex_);
  std::multimap<std::string, std::shared_ptr<Inbox>> inboxes_
      ABSL_GUARDED_BY(mutex_);  ///< A peer may repeat an ID.

  std::atomic<bool> finished_ = false;
  std::jthread reader_;
};

}  // namespace cv::rpc
