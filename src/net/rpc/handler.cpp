/*
 * Serves what one connection's peer asks. `Admit` screens a packet, and `Serve` hands it to a
 * thread in `calls_`, where `ServePacket` runs its messages in order through `ServeMessage` and
 * `Dispatch` and gathers what they return in an `Answers`, which writes through `Write`.
 * Subscriptions made on the way are entered in `subscriptions_`, under `mutex_`, and stay there
 * until `Unsubscribe` or `Close` removes them. `Close` cancels the calls, joins them, and then
 * ends the subscriptions that are left.
 */
#include "net/rpc/handler.h"

#include "base/defer.h"
#include "net/rpc/answers.h"
#include "net/rpc/http_timeouts.h"
#include "net/rpc/metrics.h"

namespace cv::rpc {
namespace {

/// Keeps a peer from using up the process's threads.
constexpr size_t kMaxRunningPackets = 256;

// Binds the parameters from index `first` on, so 1 skips a subscription's name. Absent parameters
// are passed as a default `json::Value`, and a failure to bind becomes the peer's error for
// invalid parameters.
Result<Invocation> Bind(const Callback& callback, const Message& message, size_t first = 0) {
  return callback(message.Params.value_or(json::Value()), first).map_error([](const Error& error) {
    return CodedError(kInvalidParams, error.String());
  });
}

Result<json::Value> Invoke(const Invocation& invocation, const CallInfo& call,
                           std::string_view method) {
  try {
    return invocation(call);
  } catch (const std::exception& fault) {
    // What the exception says goes to the log alone; the peer gets a fixed text.
    log::Error(fmt::format("RPC method {} crashed: {}", method, fault.what()));
    return CodedError(kInternalError, "method handler crashed");
  }
}

void LogServed(const log::Logger& logger, const Message& call, const Message& answer,
               Duration elapsed) {
  const std::string text = "Served " + call.Method;
  if (call.IsNotification()) {
    logger.Debug(text, "duration", elapsed);
    return;
  }

  const log::Logger served = logger.With("reqid", call.IDForLog(), "duration", elapsed);
  if (!answer.Error) {
    served.Debug(text);
  } else if (const auto& data = answer.Error->Data) {
    served.Warn(text, "err", answer.Error->Message, "errdata", FormatErrorData(*data));
  } else {
    served.Warn(text, "err", answer.Error->Message);
  }
}

}  // namespace

Handler::Handler(const Context& context, std::shared_ptr<Codec> codec, Serving serving,
                 log::Logger logger)
    : context_(context.Child()),
      codec_(std::move(codec)),
      serving_(std::move(serving)),
      logger_(std::move(logger)) {}

// The limit counts every message as soon as one of them isn't an answer: with `Items` at 100, a
// batch of 101 answers passes, but 100 answers and one call are refused. Zero sets no limit.
bool Handler::Admit(const Packet& packet) {
  const std::vector<Message>& messages = packet.Messages;
  Packet refusal;
  if (messages.empty()) {
    refusal = {{Message().Answer(CodedError(kInvalidRequest, "empty batch"))}};
  } else if (serving_.Batch.Items != 0 && messages.size() > serving_.Batch.Items &&
             !std::ranges::all_of(messages, &Message::IsResponse)) {
    // The limit is on what the peer asks: answers to this side's own batch are all taken.
    const auto call = std::ranges::find_if(messages, &Message::IsCall);
    const Message first = call == messages.end() ? Message() : *call;
    refusal = {{first.Answer(CodedError(kInvalidRequest, "batch too large"))}, /*IsBatch=*/true};
  } else {
    return true;
  }

  Start([this, refusal = std::move(refusal)] { Write(refusal); });
  return false;
}

void Handler::Serve(Packet calls) {
  Start([this, calls = std::move(calls)] { ServePacket(calls); });
}

void Handler::Close(const Error& reason) {
  Cancel();
  // Joined before the lock is taken: a running packet needs `mutex_` in `Adopt`, so waiting under
  // the lock could deadlock, and a packet that finished after the sweep would leave a subscription
  // that nobody ends.
  calls_.Join();

  const MutexLock lock(mutex_);
  for (const auto& [id, subscription] : std::exchange(subscriptions_, {})) {
    subscription.Err->TrySend(reason);
    subscription.Err->Close();
  }
}

void Handler::Start(std::function<void()> task) {
  // Blocks the caller while 256 tasks run, refusals included. If the wait fails, the task is
  // dropped unrun.
  if (calls_.AwaitFewerThan(context_, kMaxRunningPackets)) {
    calls_.Run(std::move(task));
  }
}

// Uses a fresh context, as `context_` may be cancelled or past its deadline by now, and the answer
// that says so must still go out.
void Handler::Write(const Packet& packet) {
  // A broken connection is for its reader to report.
  (void)codec_->Write(Context(context_.GetClock()), packet);
}

void Handler::ServePacket(const Packet& calls) {
  const Error timed_out = CodedError(kRequestTimedOut, "request timed out");
  const Context context = context_.Child();
  Answers answers(calls, [this](const Packet& packet) { Write(packet); });

  // The timer answers at the deadline even while a method is still running. Without a deadline
  // none is started.
  std::jthread timer;
  if (ContextRequestTimeout(context)) {
    timer = std::jthread([&] {
      if (context.SleepUntil(kNoDeadline).Is(ErrDeadlineExceeded)) {
        answers.Finish(timed_out);
      }
    });
  }
  // Declared after `timer`, so it runs first on the way out and wakes the timer, which the
  // destructor of `std::jthread` then joins. Otherwise a quick packet would hold its thread until
  // the deadline.
  const Defer cancel([&] { context.Cancel(); });

  Notifiers notifiers;
  size_t result_bytes = 0;
  // Zero means no limit, and then nothing is counted, so `result_bytes > limit` stays false.
  const size_t limit = calls.IsBatch ? serving_.Batch.ResponseBytes : 0;
  for (const Message& message : calls.Messages) {
    std::optional<Message> answer = ServeMessage(context, message, notifiers);
    // Past the deadline this message's answer is dropped, and `Finish` gets the timeout instead.
    if (context.Err().Is(ErrDeadlineExceeded)) {
      break;
    }
    result_bytes += limit != 0 && answer && answer->Result ? answer->Result->String().size() : 0;
    answers.Push(std::move(answer));
    // Checked after the push, so the result that crosses the limit is still handed over: with a
    // limit of 1000, results of 600 and 500 bytes make 1100, and a third call isn't run.
    if (result_bytes > limit || !context.Err()) {
      break;
    }
  }

  // The peer may unsubscribe as soon as it has the identifier, and must have it before any value.
  Adopt(notifiers);
  answers.Finish(result_bytes > limit ? CodedError(kResponseTooLarge, "response too large")
                                      : timed_out);
  for (const std::shared_ptr<Notifier>& notifier : notifiers) {
    (void)notifier->Activate();
  }
}

std::optional<Message> Handler::ServeMessage(const Context& context, const Message& message,
                                             Notifiers& notifiers) {
  if (!message.IsCall() && !message.IsNotification()) {
    return message.Answer(CodedError(kInvalidRequest, "invalid request"));
  }

  const TimePoint start = context.Now();
  const Message answer = message.Answer(Dispatch(context, message, notifiers));
  LogServed(logger_, message, answer, context.Now() - start);
  return message.IsCall() ? std::optional(answer) : std::nullopt;
}

Result<json::Value> Handler::Dispatch(const Context& context, const Message& message,
                                      Notifiers& notifiers) {
  const std::string& method = message.Method;
  const CallInfo call{.Context = context, .Peer = codec_->Peer(), .Client = serving_.Client};
  if (method.ends_with(kSubscribeSuffix)) {
    return Subscribe(call, message, notifiers);
  }
  if (method.ends_with(kUnsubscribeSuffix)) {
    const std::function unsubscribe = [this](const CallInfo&, const std::string& id) {
      return Unsubscribe(id);
    };
    return Invoke(CV_TRY(Bind(MakeCallback(unsubscribe), message)), call, method);
  }

  const Callback callback = serving_.Services->FindMethod(method);
  if (!callback) {
    return CodedError(kMethodNotFound,
                      fmt::format("the method {} does not exist/is not available", method));
  }
  const Invocation invocation = CV_TRY(Bind(callback, message));

  const TimePoint start = context.Now();
  Result<json::Value> outcome = Invoke(invocation, call, method);
  // Reached only by a registered method whose parameters fit, so names that a peer makes up don't
  // enter the metrics.
  RecordCall(method, outcome.has_value(), context.Now() - start);
  return outcome;
}

Result<json::Value> Handler::Subscribe(CallInfo call, const Message& message,
                                       Notifiers& notifiers) {
  if (!message.Params || !message.Params->IsArray()) {
    return CodedError(kInvalidParams, "non-array args");
  }
  const json::Value name = message.Params->At(0);
  if (!name.IsString()) {
    return CodedError(kInvalidParams, "expected subscription name as first argument");
  }

  const std::string service = message.Namespace();
  const Callback callback = serving_.Services->FindSubscription(service, std::string(name.Text()));
  if (!callback) {
    return CodedError(kMethodNotFound, fmt::format("no {} subscription in {} namespace",
                                                   Quote(name.Text()), service));
  }
  const Invocation invocation = CV_TRY(Bind(callback, message, /*first=*/1));

  call.Notifier = std::make_shared<Notifier>(codec_, context_.GetClock(), service, serving_.IDGen);
  notifiers.push_back(call.Notifier);
  return Invoke(invocation, call, message.Method);
}

Result<bool> Handler::Unsubscribe(const std::string& id) {
  const MutexLock lock(mutex_);
  // Removal under the lock decides who ends a subscription, this method or `Close`, never both. A
  // repeated request finds nothing and gets `ErrSubscriptionNotFound`.
  const auto entry = subscriptions_.extract(id);
  if (!entry) {
    return ErrSubscriptionNotFound;
  }
  entry.mapped().Err->Close();
  return true;
}

void Handler::Adopt(const Notifiers& notifiers) {
  for (const std::shared_ptr<Notifier>& notifier : notifiers) {
    if (const std::optional<Subscription> subscription = notifier->TakeSubscription()) {
      const MutexLock lock(mutex_);
      subscriptions_[subscription->ID] = *subscription;
    }
  }
}

}  // namespace cv::rpc
