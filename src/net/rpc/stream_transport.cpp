/*
 * Runs requests over the current connection and replaces it when a write fails. Exchange sends,
 * redials through Replace at most once, and then waits for the answers. The mutex guards just the
 * list of connections and is never held while dialling or waiting, whereas a separate turn lets
 * one request at a time reconnect.
 */
#include "net/rpc/stream_transport.h"

#include "base/defer.h"

namespace cv::rpc {
namespace {

constexpr std::chrono::seconds kDefaultDialTimeout(10);

/// The failure of a request that no connection took.
Error Unsent(const Context& context, const Error& failure) {
  // One that ended with the context is no failure of the connection.
  if (const Status ended = context.Err(); !ended) {
    return ended.error();
  }
  return Unanswered(failure);
}

}  // namespace

StreamTransport::StreamTransport(Clock& clock, std::shared_ptr<Codec> codec, Connector connect,
                                 Serving serving)
    : open_(clock),
      connect_(std::move(connect)),
      serving_(std::move(serving)),
      connections_{std::make_shared<Connection>(clock, std::move(codec), serving_)} {}

Result<std::vector<Message>> StreamTransport::Exchange(const Context& context,
                                                       const Request& request) {
  std::shared_ptr<Connection> connection = CV_TRY(Current());
  CV_TRY(context.Err());

  auto sent = connection->Send(context, request);
  if (!sent) {
    // If the context ended the write, the connection isn't to blame and no new one is dialled.
    CV_TRY(context.Err());
    Result<std::shared_ptr<Connection>> replaced = Replace(context, *connection);
    if (!replaced) {
      return Unsent(context, replaced.error());
    }
    connection = std::move(*replaced);
    sent = connection->Send(context, request);
    if (!sent) {
      return Unsent(context, sent.error());
    }
  }
  // From here on a failure is final: the peer may already have acted on the request, so sending it
  // again could run it twice.
  return connection->Await(context, **sent);
}

void StreamTransport::Close() {
  MutexLock lock(mutex_);
  // Cancelled under the lock, so a Replace in progress has either listed its connection for the
  // copy below or will see the cancellation and drop it.
  open_.Cancel(ErrClientQuit);
  const std::vector connections = connections_;
  // Waiting with the lock held would deadlock with a served method that calls the peer back, as
  // that needs the lock in Current.
  lock.unlock();

  for (const std::shared_ptr<Connection>& connection : connections) {
    connection->Shutdown(ErrClientQuit);
    connection->AwaitFinish();
  }
}

Result<std::shared_ptr<Connection>> StreamTransport::Current() {
  const MutexLock lock(mutex_);
  CV_TRY(open_.Cause());
  return connections_.back();
}

Result<std::shared_ptr<Connection>> StreamTransport::Replace(const Context& context,
                                                             Connection& broken) {
  CV_TRY(reconnecting_.Take(context));
  const Defer release([&] { reconnecting_.Release(); });
  // If two requests fail on the same connection, the second gets its turn after the first has
  // redialled, and takes that connection instead of opening another.
  if (auto current = CV_TRY(Current()); current.get() != &broken) {
    return current;
  }

  std::shared_ptr<Codec> codec = CV_TRY(Redial(context));
  log::Debug("RPC client reconnected", "reading", !broken.HasEnded(), "conn",
             codec->Peer().RemoteAddr);
  // Shut down only once its successor is there. After a failed dial the broken one stays current,
  // and the next request that fails on it dials again.
  broken.Shutdown(ErrClientReconnected);

  const MutexLock lock(mutex_);
  // Close may have run since the dial ended; a connection added now would be missed by it and stay
  // open.
  CV_TRY(open_.Cause());
  // Those still serving calls are kept, so that Close can wait for them.
  std::erase_if(connections_, [](const auto& old) { return old->IsFinished(); });
  return connections_.emplace_back(
      std::make_shared<Connection>(open_.GetClock(), std::move(codec), serving_));
}

Result<std::shared_ptr<Codec>> StreamTransport::Redial(const Context& context) {
  // The default limit applies only if the caller set no deadline. Either way the dial gets a
  // context of its own, which can be cancelled without ending the caller's.
  const Context dial = context.Deadline() == kNoDeadline ? context.WithTimeout(kDefaultDialTimeout)
                                                         : context.Child();
  // Lets Close interrupt a dial; if it came first, the callback runs right here.
  const std::stop_callback on_close(open_.StopToken(), [&] { dial.Cancel(); });

  Result<std::shared_ptr<Codec>> codec = connect_(dial);
  // Tested before the dial's own result, so a dial cut off by Close reports the reason for
  // closing.
  CV_TRY(open_.Cause());
  if (!codec) {
    log::Trace("RPC client reconnect failed", "err", codec.error());
  }
  return codec;
}

}  // namespace cv::rpc
