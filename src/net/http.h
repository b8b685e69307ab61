#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/environment.h"
#include "base/file.h"

namespace cv::net {

/// The URL as it may be shown: with "***" in place of its password, even if it is malformed.
std::string RedactURL(std::string_view url);

/// Header lines: each key with its values.
using Headers = std::map<std::string, std::vector<std::string>>;

struct HTTPRequest {
  std::string URL;  ///< Credentials in it are sent as Basic authorization.
  Headers Header;
  std::optional<std::string> Body;  ///< With one the request is a POST, without one a GET.
};

struct HTTPResponse {
  int StatusCode = 0;
  std::string Status;          ///< "404 Not Found"
  int64_t ContentLength = -1;  ///< As announced, or -1.
  std::string Body;
};

/// An HTTP and HTTPS client that keeps its connections open for reuse. Any number of threads may
/// use one at a time, and a request ends as soon as its context does.
///
/// Certificates are verified, against SSL_CERT_FILE if that is set. Hosts other than this machine
/// are reached through the proxies of the usual variables. Redirects are followed, but not from
/// HTTPS to HTTP, and credentials don't follow them to another host. No error shows a password.
class HTTPClient {
 public:
  /// Takes the next piece of a body. Its failure ends the request and is passed on unchanged.
  using BodySink = std::function<Status(const HTTPResponse& response, ByteView piece)>;

  explicit HTTPClient(Environment environment = SystemEnvironment);
  ~HTTPClient();

  /// Any status is a success here; a body above `max_body` bytes is not.
  Result<HTTPResponse> Do(const Context& context, const HTTPRequest& request,
                          size_t max_body = kMaxDocumentSize);

  /// As `Do`, but hands the body to `sink` as it arrives, and keeps none of it.
  Result<HTTPResponse> Stream(const Context& context, const HTTPRequest& request,
                              const BodySink& sink);

 private:
  class Session;

  std::unique_ptr<Session> TakeSession();

  const Environment environment_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Session>> idle_;
};

}  // namespace cv::net
