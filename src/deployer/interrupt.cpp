/*
 * Turns SIGINT or SIGTERM into a cancelled context: the handler records the signal and posts a
 * semaphore, and a watcher thread wakes to cancel.
 */
#include "deployer/interrupt.h"

#include <atomic>
#include <csignal>

#include <semaphore.h>

namespace cv::deployer {
namespace {

// A signal handler may do next to nothing, so it only wakes the watcher.
sem_t wake_watcher;
std::atomic<int> received_signal;

void SetHandler(void (*handler)(int)) {
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
}

void OnSignal(int signal) {
  SetHandler(SIG_DFL);
  // Stored before the post, or the woken watcher could read 0 and leave without cancelling.
  received_signal = signal;
  sem_post(&wake_watcher);
}

void Watch(const Context& context) {
  // Waits again when a signal interrupts the wait.
  while (sem_wait(&wake_watcher) != 0) {
  }
  // Still 0 when the destructor's post, not a signal, ended the wait.
  if (received_signal != 0) {
    const char* name = received_signal == SIGINT ? "SIGINT (Ctrl-C)" : "SIGTERM";
    context.Cancel(Errorf("received {}", name).Wrap("interrupted"));
  }
}

}  // namespace

WithCancelOnInterrupt::WithCancelOnInterrupt(const Context& parent) : Context(parent.Child()) {
  sem_init(&wake_watcher, 0, 0);
  received_signal = 0;
  watcher_ = std::jthread(Watch, Context(*this));
  SetHandler(OnSignal);
}

WithCancelOnInterrupt::~WithCancelOnInterrupt() {
  SetHandler(SIG_DFL);
  sem_post(&wake_watcher);
  watcher_.join();
}

}  // namespace cv::deployer
