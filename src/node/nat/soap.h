#pragma once

#include <map>

#include "base/context.h"

namespace cv::nat {

/// One action of a UPnP service. Routers insist on the order of the arguments.
struct Action {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Arguments;
};

/// The results of an action by name.
using ActionResults = std::map<std::string, std::string>;

using ServiceClient = std::function<Result<ActionResults>(const Context&, const Action&)>;

/// A client of the service at `control_url`. It gives each request three seconds.
ServiceClient NewSOAPClient(std::string control_url, std::string service_type);

/// The document that describes a device, within the same time.
Result<std::string> FetchDescription(const Context& context, const std::string& url);

}  // namespace cv::nat
