/*
 * Carries packets as text over a Unix socket that it dials itself, or over two descriptors that
 * the caller lends; whether `socket_` is open tells which. Read takes finished messages from the
 * splitter and waits for more bytes when it has none. Write sends a packet as one line and holds
 * the turn meanwhile, so that lines of several threads don't mix. Both wait in Poll, which also
 * watches an eventfd, so that Close wakes them.
 */
#include "net/rpc/byte_stream.h"

#include <climits>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/defer.h"
#include "base/file.h"
#include "net/rpc/splitter.h"
#include "net/rpc/turn.h"

namespace cv::rpc {
namespace {

/// How soon a blocked write or dial notices that its context has ended.
constexpr std::chrono::milliseconds kPollInterval(50);

bool ShouldRetry() { return errno == EINTR || errno == EAGAIN; }

class ByteStream final : public Codec {
 public:
  /// `socket` is open if the two descriptors are its own.
  static Result<std::shared_ptr<Codec>> Open(int input, int output, File socket) {
    const int closed = eventfd(0, EFD_CLOEXEC);
    if (closed < 0) {
      return SystemError("eventfd", errno);
    }
    return std::make_shared<ByteStream>(input, output, std::move(socket), File(closed, "eventfd"));
  }

  ByteStream(int input, int output, File socket, File closed)
      : input_(input), output_(output), socket_(std::move(socket)), closed_(std::move(closed)) {}

  PeerInfo Peer() const override {
    return {.Transport = "ipc", .RemoteAddr = socket_.IsOpen() ? "" : "/dev/stdin"};
  }

  Result<Packet> Read() override {
    for (;;) {
      if (std::optional<std::string> text = splitter_.Next()) {
        return Decode(std::move(*text));
      }
      if (splitter_.Pending() > kMaxPacketSize) {
        return Errorf("message is larger than {} bytes", kMaxPacketSize);
      }
      if (CV_TRY(Poll(input_, POLLIN, /*milliseconds=*/-1))) {
        CV_TRY(ReadSome());
      }
    }
  }

  Status Write(const Context& context, const Packet& packet) override {
    const std::string line = packet.String() + "\n";
    const Context limited = socket_.IsOpen() ? ForWriting(context) : context;

    CV_TRY(writing_.Take(limited));
    const Defer release([&] { writing_.Release(); });

    std::string_view rest = line;
    Status written = Drain(limited, rest);
    // Drain cuts what was sent off `rest`: with 4 of 10 bytes gone it holds 6, and the stream is
    // of no more use. With none gone it is still intact for the next write.
    if (!written && rest.size() < line.size()) {
      Close();  // Whatever followed half a message would be garbled.
    }
    return written;
  }

  void Close() override {
    // Nothing here reads the eventfd, so it stays readable: later calls of Poll fail too, not just
    // those waiting now. Lent descriptors are left open.
    eventfd_write(closed_.Descriptor(), 1);
    if (socket_.IsOpen()) {
      shutdown(socket_.Descriptor(), SHUT_RDWR);
    }
  }

 private:
  /// Whether the descriptor became ready in time.
  Result<bool> Poll(int descriptor, short events, int milliseconds) const {
    // An interrupted poll leaves both `revents` at zero, which counts as not ready, and the
    // callers loop.
    pollfd watched[] = {{closed_.Descriptor(), POLLIN}, {descriptor, events}};
    if (poll(watched, std::size(watched), milliseconds) < 0 && !ShouldRetry()) {
      return SystemError("poll", errno);
    }
    if (watched[0].revents != 0) {
      return ErrConnectionLost;
    }
    return watched[1].revents != 0;
  }

  Status ReadSome() {
    char chunk[1 << 16];
    const ssize_t size = read(input_, chunk, sizeof(chunk));
    if (size < 0) {
      return ShouldRetry() ? Status() : SystemError("read", errno);
    }
    if (size == 0) {
      // The stream may end between two messages, but not within one.
      return splitter_.Pending() == 0 ? ErrEOF : ErrUnexpectedEOF;
    }
    splitter_.Append({chunk, static_cast<size_t>(size)});
    return {};
  }

  Status Drain(const Context& context, std::string_view& rest) {
    while (!rest.empty()) {
      if (CV_TRY(Poll(output_, POLLOUT, kPollInterval.count()))) {
        rest.remove_prefix(CV_TRY(WriteSome(rest)));
      } else if (socket_.IsOpen() || context.Err().Is(ErrCanceled)) {
        // On lent descriptors a deadline that passes doesn't stop the draining, only a cancel
        // does.
        CV_TRY(context.Err());
      }
    }
    return {};
  }

  Result<size_t> WriteSome(std::string_view data) const {
    // A borrowed descriptor may be a blocking one, which is sure to take only PIPE_BUF at once.
    const ssize_t size = socket_.IsOpen()
                             ? send(output_, data.data(), data.size(), MSG_NOSIGNAL)
                             : write(output_, data.data(), std::min<size_t>(data.size(), PIPE_BUF));
    if (size < 0 && !ShouldRetry()) {
      return SystemError("write", errno);
    }
    // A call to be retried counts as zero bytes, after which Drain polls again.
    return static_cast<size_t>(std::max<ssize_t>(size, 0));
  }

  const int input_;
  const int output_;
  const File socket_;
  const File closed_;  ///< Readable from `Close` on.
  Splitter splitter_;
  Turn writing_;
};

}  // namespace

Result<std::shared_ptr<Codec>> ConnectIPC(const Context& context, const std::string& path) {
  const auto failure = [&](int code) { return SystemError("dial unix " + path, code); };

  sockaddr_un address{.sun_family = AF_UNIX};
  // `sun_path` has 108 bytes on Linux, so a path may have 107: the zeroed struct then supplies the
  // closing zero.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    return failure(EINVAL);
  }
  path.copy(address.sun_path, path.size());

  const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (descriptor < 0) {
    return failure(errno);
  }
  File owner(descriptor, path);

  CV_TRY(context.Err());
  while (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    if (!ShouldRetry()) {
      return failure(errno);
    }
    // On a Unix socket EAGAIN means that the listener's queue is full. No connection is under way
    // that poll could watch, so the dial is repeated after a pause.
    CV_TRY(context.Sleep(kPollInterval));
  }
  return ByteStream::Open(descriptor, descriptor, std::move(owner));
}

Result<std::shared_ptr<Codec>> ConnectIO(int input, int output) {
  return ByteStream::Open(input, output, File());
}

}  // namespace cv::rpc
