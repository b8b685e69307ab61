/*
 * Gives codecs a default write deadline and turns a text into a packet or a read error.
 */
#include "net/rpc/codec.h"

namespace cv::rpc {

Context Codec::ForWriting(const Context& context) {
  constexpr std::chrono::seconds kDefaultWriteTimeout(10);
  return context.Deadline() == kNoDeadline ? context.WithTimeout(kDefaultWriteTimeout) : context;
}

Result<Packet> Codec::Decode(std::string text) {
  const auto parsed = json::ParseFirst(std::move(text));
  if (parsed) {
    return Packet::From(parsed->first);
  }
  // An empty text counts as cut short too, and not as a parse error, which `Connection::ReadAll`
  // would report to the peer.
  if (parsed.Is(ErrEOF) || parsed.Is(ErrUnexpectedEOF)) {
    return ErrUnexpectedEOF;
  }
  return CodedError(kParseError, parsed.error().String());
}

}  // namespace cv::rpc
