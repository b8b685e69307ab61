/*
 * Splits a node's address into the parts a WebSocket handshake needs, keeping credentials out of
 * the URL meant for display and out of errors.
 */
#include "net/rpc/url.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "base/base64.h"
#include "base/text.h"
#include "net/http.h"

namespace cv::rpc {

std::string SchemeOf(std::string_view address) {
  const std::string lower = ToLower(address);
  const size_t end = lower.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.");
  const bool has_scheme = end != std::string::npos && lower[end] == ':' && std::isalpha(lower[0]);
  return has_scheme ? lower.substr(0, end) : "";
}

Result<WebSocketURL> WebSocketURL::Parse(std::string_view text) {
  const auto parsed = boost::urls::parse_uri(text);
  if (!parsed || parsed->encoded_host().empty()) {
    return Errorf("parse {}: invalid URL", Quote(net::RedactURL(text)));
  }

  WebSocketURL url;
  if (parsed->has_userinfo()) {
    // userinfo() undoes percent-encoding, so "u:p%40q" is encoded as "u:p@q".
    url.Authorization = "Basic " + base64::Encode(AsBytes(parsed->userinfo()));
  }
  url.Public = boost::urls::url(*parsed).remove_userinfo().c_str();
  url.Host = std::string_view(parsed->encoded_host_and_port());
  url.Server = (SchemeOf(text) == "wss" ? "https://" : "http://") + url.Host;
  url.Target = std::string_view(parsed->encoded_target());
  if (!url.Target.starts_with('/')) {
    url.Target.insert(0, "/");
  }
  return url;
}

}  // namespace cv::rpc
