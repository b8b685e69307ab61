#pragma once

#include <future>
#include <memory>
#include <string>

#include "base/file.h"
#include "base/json/value.h"

struct ssl_ctx_st;
struct ssl_st;

// The far end of a connection, which a test plays by hand.
namespace cv::test {

inline json::Value JSON(std::string text) { return Must(json::Parse(std::move(text))); }

/// Runs the side of an exchange that the test's own thread doesn't.
auto InBackground(auto action) { return std::async(std::launch::async, std::move(action)); }

/// A whole reply that ends its connection. `headers` are whole lines.
std::string HTTPReply(std::string_view status, std::string_view body,
                      std::string_view headers = "");

/// An accepted connection. Reads block, and give less than was asked only at its end. A read or a
/// write that makes no progress for kStallSeconds gives up, so that a client which holds on to the
/// connection without reading or writing fails a test rather than hanging it.
class Wire {
 public:
  static constexpr int kStallSeconds = 10;

  Wire(File socket, ssl_ctx_st* tls);

  bool IsOpen() const { return socket_.IsOpen(); }

  /// Whether a read or a write has given up waiting for the client.
  bool Stalled() const { return stalled_; }

  /// Whether the client has closed its end, with nothing left to read, as one that gave up waiting
  /// for an answer does.
  bool HungUp() const;

  std::string Read(size_t size);
  std::string ReadUntil(std::string_view end);
  void Write(std::string_view data);
  void Close();

  /// Ends the connection with a reset, as a peer that fails or is overloaded may.
  void Reset();

  /// A line without its break.
  std::string ReadLine();

  /// The header and the body of an HTTP request.
  std::string ReadRequest();

  /// Agrees to a WebSocket handshake, and gives its request.
  std::string Upgrade();

  /// A WebSocket frame's opcode and payload.
  std::pair<int, std::string> ReadFrame();
  void WriteFrame(int opcode, std::string_view payload);

 private:
  void NoteFailure();

  File socket_;
  std::shared_ptr<ssl_st> tls_;
  bool stalled_ = false;
};

class Listener {
 public:
  /// On a loopback port.
  Listener();

  /// On a local socket.
  explicit Listener(const Path& path);

  /// Speaks TLS from now on, with a certificate for 127.0.0.1 that it writes to `certificate`.
  void UseTLS(const Path& certificate);

  /// "127.0.0.1:<port>"
  std::string Host() const;

  /// The wire is not open if another thread has closed the listener.
  Wire Accept();
  void Close();

 private:
  File socket_;
  std::shared_ptr<ssl_ctx_st> tls_;
};

}  // namespace cv::test
