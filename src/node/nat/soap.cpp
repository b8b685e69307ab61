// miniupnpc's own HTTP client can be neither cancelled nor given a time-out or a size limit, and it
// doesn't escape arguments. So requests travel by ours, and miniupnpc reads the answers.

#include "node/nat/soap.h"

#include "base/text.h"
#include "net/http.h"
#include "node/nat/xml.h"

namespace cv::nat {
namespace {

constexpr std::chrono::seconds kRequestTimeout(3);
constexpr size_t kMaxAnswerSize = 1 << 17;
constexpr int kStatusOK = 200;

Result<net::HTTPResponse> Request(const Context& context, const net::HTTPRequest& request) {
  // A router is never behind the proxy that the environment names.
  net::HTTPClient client([](const std::string&) { return std::nullopt; });
  return client.Do(context.WithTimeout(kRequestTimeout), request, kMaxAnswerSize);
}

std::string Envelope(std::string_view service_type, const Action& action) {
  std::string arguments;
  for (const auto& [name, value] : action.Arguments) {
    arguments += fmt::format("<{0}>{1}</{0}>", name, EscapeXML(value));
  }
  return fmt::format(R"(<?xml version="1.0"?>)"
                     R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/")"
                     R"( s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">)"
                     R"(<s:Body><u:{0} xmlns:u="{1}">{2}</u:{0}></s:Body></s:Envelope>)",
                     action.Name, service_type, arguments);
}

}  // namespace

ServiceClient NewSOAPClient(std::string control_url, std::string service_type) {
  return [url = std::move(control_url), type = std::move(service_type)](
             const Context& context, const Action& action) -> Result<ActionResults> {
    const net::Headers header = {
        {"Content-Type", {R"(text/xml; charset="utf-8")"}},
        {"SOAPAction", {fmt::format(R"("{}#{}")", type, action.Name)}},
    };
    const auto response = CV_TRY(Request(context, {url, header, Envelope(type, action)}));

    ActionResults results = LeafElements(response.Body);
    if (results.contains("errorCode")) {
      return Errorf("{}: UPnP error {} {}", action.Name, results["errorCode"],
                    Quote(results["errorDescription"]));
    }
    if (response.StatusCode != kStatusOK) {
      return Errorf("{}: HTTP status {}", action.Name, response.Status);
    }
    return results;
  };
}

Result<std::string> FetchDescription(const Context& context, const std::string& url) {
  net::HTTPResponse response = CV_TRY(Request(context, {.URL = url}));
  if (response.StatusCode != kStatusOK) {
    return Errorf("device description: HTTP status {}", response.Status);
  }
  return std::move(response.Body);
}

}  // namespace cv::nat
