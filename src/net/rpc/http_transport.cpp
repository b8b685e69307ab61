#include "net/rpc/http_transport.h"

#include "base/json/decode.h"
#include "base/text.h"

namespace cv::rpc {
namespace {

/// Whether an answer is a web page, as a web server that is no node gives, by its type or by how
/// its body begins.
bool IsWebPage(const net::HTTPResponse& response) {
  const auto type = response.Header.find("Content-Type");
  if (type != response.Header.end() && !type->second.empty() &&
      ToLower(type->second.front()).starts_with("text/html")) {
    return true;
  }
  const std::string start = ToLower(TrimSpace(response.Body).substr(0, 16));
  return start.starts_with("<!doctype html") || start.starts_with("<html");
}

}  // namespace

HTTPTransport::HTTPTransport(std::string url, const ClientOptions& options)
    : url_(std::move(url)),
      client_(options.HTTPClient),
      auth_(options.Auth),
      headers_{{"Accept", {"application/json"}}, {"Content-Type", {"application/json"}}} {
  net::ReplaceHeaders(headers_, options.Headers);
}

void HTTPTransport::SetHeader(const std::string& key, const std::string& value) {
  const MutexLock lock(mutex_);
  headers_[net::CanonicalHeaderKey(key)] = {value};
}

Result<std::string> HTTPTransport::Post(const Context& context, std::string body,
                                        const net::Headers& extra) {
  net::HTTPRequest request{.URL = url_, .Body = std::move(body)};
  {
    const MutexLock lock(mutex_);
    request.Header = headers_;
  }
  net::ReplaceHeaders(request.Header, extra);
  if (auth_) {
    CV_TRY(auth_(request.Header));
  }

  Result<net::HTTPResponse> exchanged = client_->Do(context, request, kMaxPacketSize);
  if (!exchanged) {
    // One that ended with the context is no failure of the exchange.
    if (!context.Err()) {
      return exchanged.error();
    }
    return ErrorFrom(ExchangeFailure{std::string(exchanged.error().String())}, {exchanged.error()});
  }
  net::HTTPResponse& response = *exchanged;
  if (response.StatusCode / 100 != 2 && IsWebPage(response)) {
    // A page says nothing that a call could use, and can be long.
    response.Body = fmt::format(
        "{} answered with a web page, where a node answers with JSON-RPC: is it the node's "
        "address?",
        Quote(net::RedactURL(url_)));
  }
  if (response.StatusCode / 100 != 2) {
    const auto retry_after = response.Header.find("Retry-After");
    // A gateway may quote the request's path and query, where a provider's keys are, and its
    // lines, whose authorization holds the URL's credentials.
    return ErrorFrom(
        HTTPError{.StatusCode = response.StatusCode,
                  .Status = net::ScrubURL(response.Status, url_),
                  .Body = net::ScrubURL(response.Body, url_),
                  .RetryAfter = retry_after == response.Header.end() || retry_after->second.empty()
                                    ? std::string()
                                    : retry_after->second.front()});
  }
  return std::move(response.Body);
}

Result<std::vector<Message>> HTTPTransport::Exchange(const Context& context,
                                                     const Request& request) {
  const Packet& sent = request.Packet;
  std::string body = CV_TRY(Post(context, sent.String(), request.Header));

  const bool is_notification = !sent.IsBatch && sent.Messages.front().IsNotification();
  if (is_notification && TrimSpace(body).empty()) {
    return std::vector<Message>();
  }

  Result<std::pair<json::Value, size_t>> parsed = json::ParseFirst(std::move(body));
  if (!parsed) {
    return ErrorFrom(BrokenAnswer{std::string(parsed.error().String())}, {parsed.error()});
  }
  const json::Value& reply = parsed->first;
  if (!reply.IsNull() && !(sent.IsBatch ? reply.IsArray() : reply.IsObject())) {
    return ErrorFrom(json::TypeError{
        .Value = std::string(json::KindName(reply.Type())),
        .Type = sent.IsBatch ? TypeName<std::vector<Message>>() : TypeName<Message>()});
  }
  if (is_notification) {
    return std::vector<Message>();
  }
  std::vector<Message> messages = CV_TRY(Packet::From(reply)).Messages;
  // An error's text may quote the request too; its data is the call's, and stays as it came.
  for (Message& message : messages) {
    if (message.Error) {
      message.Error->Message = net::ScrubURL(message.Error->Message, url_);
    }
  }
  return messages;
}

}  // namespace cv::rpc
