/*
 * Matches what one connection reads with the requests and subscriptions that wait for it. `Send`
 * registers a request's keys and writes it, the reader thread claims those keys as answers arrive,
 * and `Await` receives the outcome through the request's channel. Calls from the peer go on to the
 * handler. `End` records the first reason for the end and fails whatever still waits; the mutex
 * guards that reason and both maps.
 */
#include "net/rpc/connection.h"

#include <set>

namespace cv::rpc {
namespace {

log::Logger LoggerFor(const PeerInfo& peer) {
  return peer.RemoteAddr.empty() ? log::Root() : log::New("conn", peer.RemoteAddr);
}

}  // namespace

Error Unanswered(const Error& reason) {
  if (reason.Is(ErrClientQuit) || reason.As<ExchangeFailure>() != nullptr ||
      reason.As<BrokenAnswer>() != nullptr) {
    return reason;
  }
  // What this side refused to read is no verdict of the peer's on the request, and so doesn't
  // stay as the detail that the peer's refusals have.
  if (reason.As<JSONError>() != nullptr) {
    return ErrorFrom(BrokenAnswer{std::string(reason.String())});
  }
  if (reason.Is(ErrUnexpectedEOF)) {
    // A text that breaks off counts as a broken answer rather than as none.
    return ErrorFrom(BrokenAnswer{std::string(reason.String())}, {reason});
  }
  return ErrorFrom(ExchangeFailure{std::string(reason.String())}, {reason});
}

struct Connection::Pending {
  std::vector<std::string> Keys;
  bool IsBatch = false;
  std::shared_ptr<rpc::Inbox> Inbox;
  Channel<Result<std::vector<Message>>> Answers{1};  ///< Only the first outcome fits.
};

// The reader starts in the last initializer, and `reader_` is the last member declared, so the
// thread finds all the others built and is joined before they are destroyed.
Connection::Connection(Clock& clock, std::shared_ptr<Codec> codec, const Serving& serving)
    : clock_(clock),
      codec_(std::move(codec)),
      logger_(LoggerFor(codec_->Peer())),
      handler_(Context(clock), codec_, serving, logger_),
      reader_([this] { ReadAll(); }) {}

Result<std::shared_ptr<Connection::Pending>> Connection::Send(const Context& context,
                                                              const Request& request) {
  auto pending = std::make_shared<Pending>();
  pending->IsBatch = request.Packet.IsBatch;
  pending->Inbox = request.Inbox;
  {
    const MutexLock lock(mutex_);
    if (ended_) {
      return *ended_;
    }
    // Registered before the write, because the answer may be read before `Write` returns. Messages
    // without an ID add no key.
    for (const Message& message : request.Packet.Messages) {
      if (message.ID) {
        pending_[pending->Keys.emplace_back(message.Key())] = pending;
      }
    }
    ShowWaiting();
  }

  // Written without the lock, so that a slow write doesn't stop the reader from routing. If the
  // connection ended meanwhile, its reason is given instead of the write error that may only
  // follow from it.
  if (const Status written = codec_->Write(context, request.Packet); !written) {
    const MutexLock lock(mutex_);
    Forget(*pending);
    return ended_.value_or(written.error());
  }
  return pending;
}

Result<std::vector<Message>> Connection::Await(const Context& context, Pending& pending) {
  if (pending.Keys.empty()) {
    return std::vector<Message>();
  }

  auto answers = pending.Answers.Receive(context);
  if (!answers) {
    // Once the keys are gone, a late answer is logged as unsolicited and dropped.
    const MutexLock lock(mutex_);
    Forget(pending);
    return answers.error();
  }
  return std::move(*answers);
}

// The reason is recorded before the codec closes. Closing makes the reader fail with an error of
// its own, which then comes second and is ignored.
void Connection::Shutdown(const Error& reason) {
  (void)End(reason);
  handler_.Cancel();
  codec_->Close();
}

bool Connection::HasEnded() const {
  const MutexLock lock(mutex_);
  return ended_.has_value();
}

void Connection::ReadAll() {
  Result<Packet> packet;
  while ((packet = codec_->Read())) {
    if (!handler_.Admit(*packet)) {
      continue;
    }
    if (Packet calls = Route(*packet); !calls.Messages.empty()) {
      handler_.Serve(std::move(calls));
    }
  }

  const Error& error = packet.error();
  // Only malformed input is answered, with an error that has no request's ID. After other failures
  // there is nothing to tell the peer.
  if (error.As<JSONError>() != nullptr) {
    (void)codec_->Write(Context(clock_), {{Message().Answer(error)}});
  }
  if (!HasEnded()) {
    logger_.Debug("RPC connection read error", "err", error);
  }
  // The handler gets the first reason recorded, which may be that of `Shutdown` rather than this
  // read error.
  handler_.Close(End(error));
  codec_->Close();

  finished_ = true;
  finished_.notify_all();
}

Packet Connection::Route(const Packet& packet) {
  Packet calls{.IsBatch = packet.IsBatch};
  // A set, because all the keys of a batch lead to the same `Pending`, which should be answered
  // once.
  std::set<std::shared_ptr<Pending>> batches;

  const MutexLock lock(mutex_);
  for (const Message& message : packet.Messages) {
    if (message.IsResponse()) {
      const TimePoint start = clock_.Now();
      if (const auto pending = Claim(message); pending && pending->IsBatch) {
        batches.insert(pending);
      } else if (pending) {
        pending->Answers.TrySend(std::vector{message});
      }
      logger_.Trace("Handled RPC response", "reqid", message.IDForLog(), "duration",
                    clock_.Now() - start);
    } else if (message.IsNotification() && message.Method.ends_with(kNotificationSuffix)) {
      Deliver(message);
    } else {
      calls.Messages.push_back(message);
    }
  }

  // A batch is settled by the first packet that answers any of its calls. If 7 and 8 were sent and
  // only 7 is answered, 8 is forgotten too, and `Client::BatchCall` leaves it marked as missing.
  for (const std::shared_ptr<Pending>& batch : batches) {
    Forget(*batch);
    batch->Answers.TrySend(packet.Messages);
  }
  return calls;
}

std::shared_ptr<Connection::Pending> Connection::Claim(const Message& response) {
  // Removes the key, so a second answer with the same ID is unsolicited.
  const auto entry = pending_.extract(response.Key());
  ShowWaiting();
  if (!entry) {
    logger_.Debug("Unsolicited RPC response", "reqid", response.IDForLog());
    return nullptr;
  }

  // Here and not by the subscriber, because the first notification may be the very next message.
  const std::shared_ptr<Inbox>& inbox = entry.mapped()->Inbox;
  if (inbox && !response.Error) {
    // Ended inboxes stay in the map until another subscription begins or the connection ends.
    std::erase_if(inboxes_, [](const auto& known) { return known.second->HasEnded(); });
    inboxes_.emplace(response.Result->Text(), inbox);
  }
  return entry.mapped();
}

void Connection::Deliver(const Message& notification) {
  SubscriptionResult params;
  if (!notification.Params || !json::DecodeInto(*notification.Params, params)) {
    logger_.Debug("Dropping invalid subscription message");
    return;
  }
  // Each inbox under this ID gets the value. With an unknown ID the range is empty and the
  // notification is dropped.
  for (auto [entry, end] = inboxes_.equal_range(params.ID); entry != end; ++entry) {
    entry->second->Put(params.Result);
  }
}

// Keys that were already claimed are simply not found, so this may follow a partly answered batch.
void Connection::Forget(const Pending& pending) {
  for (const std::string& key : pending.Keys) {
    pending_.erase(key);
  }
  ShowWaiting();
}

void Connection::ShowWaiting() { codec_->ExpectAnswers(!pending_.empty()); }

Error Connection::End(const Error& reason) {
  const MutexLock lock(mutex_);
  // Both `Shutdown` and the reader come here. The first reason stays, and the second call finds
  // the maps empty.
  ended_ = ended_.value_or(reason);
  // Their answers won't come: each learns of it as of a lost answer, which may be asked again.
  const Error unanswered = Unanswered(*ended_);
  // A batch appears once for each of its open keys, but its channel holds a single outcome, so the
  // repeated sends have no effect.
  for (const auto& [key, pending] : std::exchange(pending_, {})) {
    pending->Answers.TrySend(unanswered);
  }
  ShowWaiting();
  for (const auto& [id, inbox] : std::exchange(inboxes_, {})) {
    inbox->Disconnect(*ended_);
  }
  return *ended_;
}

}  // namespace cv::rpc
