/*
 * Serves canned replies over TLS from a thread of its own, one connection at a time, and picks
 * each reply by the path in the request line.
 */
#include "support/https_server.h"

#include "base/text.h"

namespace cv::test {

HTTPSServer::HTTPSServer(std::map<std::string, std::string> replies)
    : replies_(std::move(replies)), host_(listener_.Host()) {
  listener_.UseTLS(Certificate());
  thread_ = std::jthread(&HTTPSServer::Serve, this);
}

// Closing the listener makes Accept return a wire that is not open, which ends Serve. As the last
// member, thread_ is then joined before the others go.
HTTPSServer::~HTTPSServer() { listener_.Close(); }

std::string HTTPSServer::Reply(std::string_view body, std::string_view status,
                               std::string_view headers) {
  return HTTPReply(status, body, headers);
}

void HTTPSServer::Serve() {
  for (Wire wire = listener_.Accept(); wire.IsOpen(); wire = listener_.Accept()) {
    // A request with a body, as a call of a node, ends with the body.
    if (const std::string request = wire.ReadRequest(); Contains(request, "\r\n\r\n")) {
      const auto known = replies_.find(std::string(Split(request, " ").at(1)));
      wire.Write(known != replies_.end() ? known->second : Reply("", "404 Not Found"));
    }
    wire.Close();
  }
}

}  // namespace cv::test
