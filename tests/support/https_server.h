#pragma once

#include <map>
#include <thread>

#include "support/peer.h"
#include "support/temp_dir.h"

namespace cv::test {

/// A server on loopback that has a canned reply for each path, and 404 for all others.
class HTTPSServer {
 public:
  /// Each reply is sent as it stands, from its status line on, and ends its connection.
  explicit HTTPSServer(std::map<std::string, std::string> replies);
  ~HTTPSServer();

  /// A well-formed reply. `headers` are whole lines.
  static std::string Reply(std::string_view body, std::string_view status = "200 OK",
                           std::string_view headers = "");

  /// "127.0.0.1" and the port.
  const std::string& Host() const { return host_; }
  std::string URL(const std::string& path) const { return "https://" + host_ + path; }

  /// The server's own certificate, for SSL_CERT_FILE.
  Path Certificate() const { return directory_ / "certificate.pem"; }

 private:
  void Serve();

  const std::map<std::string, std::string> replies_;
  TempDir directory_;
  Listener listener_;
  std::string host_;
  std::jthread thread_;
};

}  // namespace cv::test
