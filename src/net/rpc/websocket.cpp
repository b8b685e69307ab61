#include "net/rpc/websocket.h"

#include <fcntl.h>
#include <sys/socket.h>

// One thread runs all the handlers, so Asio's fences order nothing; and TSan cannot model them.
#define BOOST_ASIO_DISABLE_FENCED_BLOCK

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "net/rpc/keep_alive.h"
#include "net/rpc/turn.h"
#include "net/rpc/url.h"

namespace cv::rpc {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

constexpr size_t kDefaultReadLimit = size_t{32} << 20;

/// Presents a tunnel as an asynchronous stream. Its lower-case names are those that Beast calls.
class TunnelStream {
 public:
  using executor_type = asio::io_context::executor_type;

  TunnelStream(asio::io_context& io, std::unique_ptr<net::Tunnel> tunnel)
      : executor_(io.get_executor()), tunnel_(std::move(tunnel)), socket_(io) {
    beast::error_code failure;  // Leaves the socket closed, which the first transfer reports.
    failure = socket_.assign(fcntl(tunnel_->Socket(), F_DUPFD_CLOEXEC, 0), failure);
  }

  executor_type get_executor() const { return executor_; }

  void async_read_some(const auto& buffers, auto&& handler) {
    const asio::mutable_buffer first = beast::buffers_front(buffers);
    Transfer(Socket::wait_read, {static_cast<uint8_t*>(first.data()), first.size()},
             Shared(std::forward<decltype(handler)>(handler)));
  }

  void async_write_some(const auto& buffers, auto&& handler) {
    // Gathered, so that a frame's header doesn't take a segment or a TLS record of its own.
    outgoing_.resize(std::min(asio::buffer_size(buffers), kMaxWrite));
    asio::buffer_copy(asio::buffer(outgoing_), buffers);
    Transfer(Socket::wait_write, outgoing_, Shared(std::forward<decltype(handler)>(handler)));
  }

  /// Ends the connection itself, not only this side of it. The tunnel holds a descriptor of its
  /// own, and a peer in the middle of a message we won't read waits for as long as that is open.
  void close() {
    if (socket_.is_open()) {
      shutdown(socket_.native_handle(), SHUT_RDWR);
    }
    beast::error_code ignored;
    ignored = socket_.close(ignored);
    tunnel_.reset();
  }

  friend void beast_close_socket(TunnelStream& stream) { stream.close(); }

  friend void async_teardown(beast::role_type, TunnelStream& stream, auto&& handler) {
    stream.close();
    asio::post(stream.executor_, beast::bind_front_handler(std::forward<decltype(handler)>(handler),
                                                           beast::error_code()));
  }

 private:
  using Socket = asio::posix::stream_descriptor;
  using Done = std::function<void(beast::error_code, size_t)>;

  static constexpr size_t kMaxWrite = 1 << 14;

  /// Beast's handlers can only be moved.
  template <class Handler>
  static Done Shared(Handler handler) {
    return [shared = std::make_shared<Handler>(std::move(handler))](
               beast::error_code failure, size_t size) { (*shared)(failure, size); };
  }

  void Transfer(Socket::wait_type direction, ByteSpan data, const Done& done) {
    const auto finish = [&](beast::error_code failure, size_t size = 0) {
      asio::post(executor_, [=] { done(failure, size); });
    };
    if (!socket_.is_open()) {
      return finish(asio::error::not_connected);
    }
    if (data.empty()) {
      return finish({});
    }

    const auto moved = direction == Socket::wait_read ? tunnel_->Read(data) : tunnel_->Write(data);
    if (moved.Is(net::ErrWouldBlock)) {
      socket_.async_wait(direction, [=, this](auto) { Transfer(direction, data, done); });
    } else if (!moved) {
      finish(asio::error::connection_reset);
    } else {
      finish(*moved == 0 ? asio::error::eof : beast::error_code(), *moved);
    }
  }

  executor_type executor_;
  std::unique_ptr<net::Tunnel> tunnel_;
  Socket socket_;
  Bytes outgoing_;
};

/// A bare status 500 stands in while no response has come, as in Beast.
bool IsAnswer(const websocket::response_type& response) {
  return response.begin() != response.end() ||
         response.result() != beast::http::status::internal_server_error;
}

/// The stream belongs to one thread of its own; callers hand their operations over and wait.
class WebSocket final : public Codec {
 public:
  WebSocket(Clock& clock, PeerInfo peer, std::unique_ptr<net::Tunnel> tunnel)
      : peer_(std::move(peer)), open_(clock), stream_(io_, std::move(tunnel)) {}

  ~WebSocket() override {
    Close();
    work_.reset();
    thread_.join();
  }

  Status Handshake(const Context& context, const WebSocketURL& url, const net::Headers& headers,
                   size_t read_limit) {
    stream_.read_message_max(read_limit);
    stream_.auto_fragment(false);
    stream_.set_option(websocket::stream_base::decorator([headers](websocket::request_type& out) {
      for (const auto& [key, values] : headers) {
        out.erase(key);
        std::ranges::for_each(values, [&](const std::string& value) { out.insert(key, value); });
      }
    }));

    const Status shaken = Await(context, [this, url](const Done& done) {
      stream_.async_handshake(response_, url.Host, url.Target, done);
    });
    if (!shaken) {
      // Once the context has ended, the response may still be arriving.
      const bool answered = context.Err() && IsAnswer(response_);
      return answered ? Refusal(shaken.error()) : shaken;
    }

    keep_alive_.emplace(
        open_, [this](const Context& limit) { Ping(limit); }, [this] { Break(ErrTimeout); });
    stream_.control_callback([this](websocket::frame_type type, auto) {
      if (type == websocket::frame_type::pong) {
        keep_alive_->OnPong();
      }
    });
    return {};
  }

  PeerInfo Peer() const override { return peer_; }

  Result<Packet> Read() override {
    const Status read = Await(open_, [this](const Done& done) {
      stream_.async_read(incoming_, [done](beast::error_code failure, size_t) { done(failure); });
    });
    CV_TRY(open_.Cause());
    CV_TRY(read);

    keep_alive_->OnMessageRead();
    std::string text(static_cast<const char*>(incoming_.data().data()), incoming_.size());
    incoming_.clear();
    return Decode(std::move(text));
  }

  Status Write(const Context& context, const Packet& packet) override {
    CV_TRY(AwaitWrite(ForWriting(context), [this, line = packet.String() + "\n"](const Done& done) {
      outgoing_ = line;
      stream_.async_write(asio::buffer(outgoing_),
                          [done](beast::error_code failure, size_t) { done(failure); });
    }));
    keep_alive_->OnMessageWritten();
    return {};
  }

  void Close() override { Break(ErrConnectionLost); }

  void ExpectAnswers(bool waiting) override { keep_alive_->ExpectAnswers(waiting); }

 private:
  using Done = std::function<void(beast::error_code)>;
  using Operation = std::function<void(const Done&)>;

  /// Starts an operation on the stream's thread. It goes on if the context ends the wait for it.
  Status Await(const Context& context, const Operation& start) {
    const auto outcome = std::make_shared<Channel<beast::error_code>>();
    asio::post(io_, [=] {
      try {
        start([=](beast::error_code failure) { outcome->TrySend(failure); });
      } catch (const std::length_error&) {  // Beast's way to refuse an overlong header line.
        outcome->TrySend(beast::http::error::header_limit);
      }
    });

    const beast::error_code failure = CV_TRY(outcome->Receive(context));
    if (failure == asio::error::eof) {
      return ErrUnexpectedEOF;
    }
    return failure ? Errorf("websocket: {}", failure.message()) : Status();
  }

  /// The turn lasts as long as the operation, so a writer that gives up harms no other.
  Status AwaitWrite(const Context& context, Operation start) {
    CV_TRY(open_.Cause());
    CV_TRY(writing_.Take(context));
    return Await(context, [this, start = std::move(start)](const Done& done) {
      start([this, done](beast::error_code failure) {
        writing_.Release();
        done(failure);
      });
    });
  }

  /// A ping that cannot be written shows through the missing pong.
  void Ping(const Context& context) {
    (void)AwaitWrite(context, [this](const Done& done) { stream_.async_ping({}, done); });
  }

  void Break(Error cause) {
    open_.Cancel(std::move(cause));
    asio::post(io_, [this] { stream_.next_layer().close(); });
  }

  Error Refusal(const Error& error) const {
    return Errorf("{} (HTTP status {} {})", error, response_.result_int(),
                  std::string_view(response_.reason()));
  }

  const PeerInfo peer_;
  const Context open_;
  Turn writing_;

  asio::io_context io_;
  asio::executor_work_guard<TunnelStream::executor_type> work_{io_.get_executor()};
  websocket::stream<TunnelStream, /*deflateSupported=*/false> stream_;
  websocket::response_type response_{beast::http::status::internal_server_error, /*version=*/11};
  beast::flat_buffer incoming_;
  std::string outgoing_;

  std::optional<KeepAlive> keep_alive_;
  std::jthread thread_{[this] { io_.run(); }};
};

std::string FirstValue(const net::Headers& headers, const std::string& key) {
  const auto found = headers.find(key);
  return found == headers.end() || found->second.empty() ? "" : found->second.front();
}

}  // namespace

Result<std::shared_ptr<Codec>> ConnectWebSocket(const Context& context, std::string_view url,
                                                const ClientOptions& options) {
  const WebSocketURL target = CV_TRY(WebSocketURL::Parse(url));

  net::Headers headers = {{"User-Agent", {"cv-deployer"}}};
  if (target.Authorization) {
    headers["Authorization"] = {*target.Authorization};
  }
  net::ReplaceHeaders(headers, options.Headers);
  if (options.Auth) {
    CV_TRY(options.Auth(headers));
  }
  CV_TRY(net::CheckHeaders(headers));

  std::unique_ptr<net::Tunnel> tunnel = CV_TRY(options.HTTPClient->Connect(context, target.Server));
  PeerInfo peer{.Transport = "ws",
                .RemoteAddr = tunnel->RemoteAddr(),
                .HTTP = {.UserAgent = FirstValue(headers, "User-Agent"),
                         .Origin = FirstValue(headers, "Origin"),
                         .Host = target.Public}};

  const int64_t limit = options.WSMessageSizeLimit;
  auto socket = std::make_shared<WebSocket>(context.GetClock(), std::move(peer), std::move(tunnel));
  if (const Status shaken =
          socket->Handshake(context, target, headers, limit < 0 ? kDefaultReadLimit : limit);
      !shaken) {
    // A refusal quotes the answer, which may quote the request's authorization.
    return Error(net::ScrubURL(shaken.error().String(), url), {shaken.error()});
  }
  return socket;
}

}  // namespace cv::rpc
