/*
 * Watches one folder through inotify and calls a rescan function after changes. A thread waits for
 * a first event, sleeps for the debounce time, empties the event queue and then rescans, until the
 * watch ends, an error occurs or the destructor stops it.
 */
#include "accounts/keystore/watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

#include "base/log/logger.h"

namespace cv::keystore {
namespace {

constexpr uint32_t kChanges =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVE | IN_DELETE_SELF | IN_MOVE_SELF;
// The kernel sends `IN_IGNORED` unasked once a watch is removed, as after the folder's deletion. A
// moved folder stays watched under its new place, so the move has to count as an end too.
constexpr uint32_t kFolderGone = IN_IGNORED | IN_MOVE_SELF;

/// The kinds of all the events in what one read gave.
uint32_t KindsOf(ByteView events) {
  uint32_t kinds = 0;
  while (!events.empty()) {
    // Copied out because the byte buffer need not be aligned for the struct. A name of `len`
    // bytes, padding included, follows each header.
    inotify_event event;
    std::memcpy(&event, events.data(), sizeof(event));
    kinds |= event.mask;
    events = events.subspan(sizeof(event) + event.len);
  }
  return kinds;
}

void LogTrouble(const Error& error) { log::Info("Filesystem watcher error", "err", error); }

}  // namespace

std::unique_ptr<Watcher> Watcher::Start(const Path& folder, Clock& clock,
                                        std::function<void()> rescan) {
  File events(inotify_init1(IN_CLOEXEC | IN_NONBLOCK), folder);
  File quit(eventfd(0, EFD_CLOEXEC), folder);
  if (!events.IsOpen() || !quit.IsOpen()) {
    log::Error("Failed to start filesystem watcher", "err", SystemError("inotify", errno));
    return nullptr;
  }

  if (inotify_add_watch(events.Descriptor(), folder.c_str(), kChanges) < 0) {
    // A folder that does not exist gives null without a warning.
    if (const Error error = SystemError("inotify", errno); !IsNotExist(error)) {
      log::Warn("Failed to watch keystore folder", "path", folder, "err", error);
    }
    return nullptr;
  }
  return std::make_unique<Watcher>(std::move(events), std::move(quit), clock, std::move(rescan));
}

// The thread is the last member, so it starts when all it uses is ready, and is joined before any
// of that is destroyed.
Watcher::Watcher(File events, File quit, Clock& clock, std::function<void()> rescan)
    : events_(std::move(events)),
      quit_(std::move(quit)),
      lifetime_(clock),
      rescan_(std::move(rescan)),
      thread_([this] { Loop(); }) {}

// Two signals are needed, as the thread may be in either wait: cancelling ends the debounce sleep,
// and the eventfd wakes `poll`.
Watcher::~Watcher() {
  lifetime_.Cancel();
  eventfd_write(quit_.Descriptor(), 1);
}

void Watcher::Loop() {
  const Path& folder = events_.Name();
  const log::Logger logger = log::New("path", folder);
  logger.Trace("Started watching keystore folder", "folder", folder);

  bool watched = true;
  while (watched && AwaitEvent() && lifetime_.Sleep(kDebounceDuration)) {
    // Draining comes before the rescan: a change made during the rescan then leaves a new event
    // and causes another round. Changes at 0 and 300 ms share the rescan at 500 ms. When the
    // folder is gone, one last rescan still runs.
    watched = DrainEvents();
    rescan_();
  }

  running_ = false;
  logger.Trace("Stopped watching keystore folder");
}

/// False if it is time to stop.
bool Watcher::AwaitEvent() {
  pollfd sources[] = {{quit_.Descriptor(), POLLIN}, {events_.Descriptor(), POLLIN}};
  while (poll(sources, std::size(sources), -1) < 0) {
    if (errno != EINTR) {
      LogTrouble(SystemError("poll", errno));
      return false;
    }
  }
  // A stop request wins even if folder events are waiting as well.
  return sources[0].revents == 0;
}

/// False if the watch has ended.
bool Watcher::DrainEvents() {
  uint32_t kinds = 0;
  std::array<uint8_t, 4096> buffer;
  Result<size_t> count;
  while ((count = events_.Read(buffer))) {
    kinds |= KindsOf(ByteView(buffer).first(*count));
  }

  // The descriptor does not block, so `EAGAIN` just means that the queue is empty.
  if (count.error().As<Errno>()->Code != EAGAIN) {
    LogTrouble(count.error());
    return false;
  }
  // Lost events need no more than a log entry, since the loop rescans whatever the events were.
  if ((kinds & IN_Q_OVERFLOW) != 0) {
    LogTrouble(Error("event queue overflow"));
  }
  return (kinds & kFolderGone) == 0;
}

}  // namespace cv::keystore
