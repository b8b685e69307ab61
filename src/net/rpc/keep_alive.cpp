/*
 * A thread pings the peer after 30 quiet seconds and calls `give_up` if no pong follows within
 * another 30. Messages written put the ping off, or, while answers are expected, messages read.
 * The end of the context stops the thread without `give_up`.
 */
#include "net/rpc/keep_alive.h"

namespace cv::rpc {
namespace {

constexpr std::chrono::seconds kPingInterval(30);
constexpr std::chrono::seconds kPingWriteTimeout(5);
constexpr std::chrono::seconds kPongTimeout(30);

}  // namespace

KeepAlive::KeepAlive(const Context& context, std::function<void(const Context&)> ping,
                     std::function<void()> give_up)
    : context_(context.Child()),
      ping_(std::move(ping)),
      next_ping_(context.Now() + kPingInterval),
      thread_([this, give_up = std::move(give_up)] {
        if (PingUntilSilence()) {
          give_up();
        }
      }) {}

void KeepAlive::OnMessageWritten() {
  const MutexLock lock(mutex_);
  if (!waiting_) {
    next_ping_ = context_.Now() + kPingInterval;
  }
}

void KeepAlive::OnMessageRead() {
  const MutexLock lock(mutex_);
  if (waiting_) {
    next_ping_ = context_.Now() + kPingInterval;
  }
}

void KeepAlive::ExpectAnswers(bool waiting) {
  const MutexLock lock(mutex_);
  waiting_ = waiting;
}

void KeepAlive::OnPong() {
  const MutexLock lock(mutex_);
  pong_due_ = kNoDeadline;
}

Status KeepAlive::PingUntilSilence() {
  for (;;) {
    MutexLock lock(mutex_);
    const TimePoint now = context_.Now();
    // Checked before another ping could renew the deadline: a ping at 30 s sets both times to 60
    // s, where a missing pong ends the loop.
    if (now >= pong_due_) {
      return {};
    }

    const bool is_idle = now >= next_ping_;
    if (is_idle) {
      next_ping_ = now + kPingInterval;
      pong_due_ = now + kPongTimeout;
    }
    // Other threads only ever put these two off, so nobody needs to cut the sleep short.
    const TimePoint wake = std::min(next_ping_, pong_due_);
    lock.unlock();

    // Runs unlocked, so a slow ping doesn't hold up the threads that report messages.
    if (is_idle) {
      ping_(context_.WithTimeout(kPingWriteTimeout));
    }
    CV_TRY(context_.SleepUntil(wake));
  }
}

}  // namespace cv::rpc
