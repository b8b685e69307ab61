#pragma once

#include "base/context.h"
#include "net/rpc/message.h"

namespace cv::rpc {

/// What is known of the other end of a connection.
struct PeerInfo {
  std::string Transport;  ///< "ws" or "ipc"
  std::string RemoteAddr;

  struct {
    std::string Version;
    std::string UserAgent;
    std::string Origin;
    std::string Host;
  } HTTP;
};

/// One connection that carries packets both ways. One thread reads; any may write and close.
class Codec {
 public:
  virtual ~Codec() = default;

  virtual PeerInfo Peer() const = 0;

  /// Waits for the next packet. Malformed JSON fails with a `JSONError` of code `kParseError`.
  /// After a failure the connection is of no further use.
  virtual Result<Packet> Read() = 0;

  /// Writes a packet, never interleaved with another.
  virtual Status Write(const Context& context, const Packet& packet) = 0;

  /// Fails all reads and writes, those that are waiting too. May be repeated.
  virtual void Close() = 0;

  /// Tells whether requests wait for answers, by which a connection may judge its peer's silence.
  virtual void ExpectAnswers(bool /*waiting*/) {}

 protected:
  /// The context, with a limit of ten seconds if it has none of its own.
  static Context ForWriting(const Context& context);

  /// The first JSON value of a text, with the errors of `Read`.
  static Result<Packet> Decode(std::string text);
};

/// Opens a connection, at first and whenever the last one has broken.
using Connector = std::function<Result<std::shared_ptr<Codec>>(const Context&)>;

}  // namespace cv::rpc
