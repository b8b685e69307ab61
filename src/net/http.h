#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/environment.h"
#include "base/file.h"
#include "base/mutex.h"

namespace cv::net {

/// A node's URL as it may be shown: its scheme, host and port, with "***" in place of each of its
/// user, password, path, query and fragment that it has, since providers put their keys in any of
/// them. Malformed ones too.
std::string RedactURL(std::string_view url);

/// The URL of a download as it may be shown: as `RedactURL`, but with its path, which names what
/// is downloaded. Signed links carry their keys in the query.
std::string RedactURLKeepingPath(std::string_view url);

/// `text` with the secret parts of `url` replaced, for a library's error or a peer's answer that
/// may quote the URL or the request: its credentials also as decoded, as escaped, and in base64 as
/// Basic authorization carries them.
std::string ScrubURL(std::string_view text, std::string_view url, bool keep_path = false);

/// Refuses a URL to which no request could be made.
Status CheckURL(const std::string& url);

/// Header lines: each key with its values.
using Headers = std::map<std::string, std::vector<std::string>>;

/// "Content-Type" for "content-type".
std::string CanonicalHeaderKey(std::string_view key);

/// Gives `headers` the keys of `extra`, in canonical form, in place of the values that they had.
void ReplaceHeaders(Headers& headers, const Headers& extra);

/// Refuses a line break, with which a key or a value could smuggle in further lines.
Status CheckHeaders(const Headers& headers);

struct HTTPRequest {
  std::string URL;  ///< Credentials in it are sent as Basic authorization.
  Headers Header;
  std::optional<std::string> Body;  ///< With one the request is a POST, without one a GET.
  bool ShowsPath = false;           ///< Errors show the URL's path, as for a download.
};

struct HTTPResponse {
  int StatusCode = 0;
  std::string Status;          ///< "404 Not Found"
  int64_t ContentLength = -1;  ///< As announced, or -1.
  Headers Header;              ///< Keys in canonical form; only those of the final answer.
  std::string Body;
};

inline constexpr FixedError ErrWouldBlock{"operation would block"};

/// An open connection for a protocol that the caller speaks itself. Only one thread may use it at
/// a time. It never blocks: after `ErrWouldBlock`, wait until the socket is ready.
class Tunnel {
 public:
  virtual ~Tunnel() = default;

  virtual int Socket() const = 0;
  virtual std::string RemoteAddr() const = 0;

  /// Both move some bytes and tell how many. Reading none means the end of the stream.
  virtual Result<size_t> Read(ByteSpan out) = 0;
  virtual Result<size_t> Write(ByteView data) = 0;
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

  /// Connects to the host of `url` as a request would, through a proxy and TLS, but sends nothing.
  Result<std::unique_ptr<Tunnel>> Connect(const Context& context, const std::string& url);

 private:
  class Session;
  class SessionTunnel;

  std::unique_ptr<Session> TakeSession();

  const Environment environment_;
  Mutex mutex_;
  std::vector<std::unique_ptr<Session>> idle_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::net
