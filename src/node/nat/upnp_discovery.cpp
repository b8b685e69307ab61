#include "node/nat/upnp_discovery.h"

#include <algorithm>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <miniupnpc/miniupnpc.h>

#include "base/defer.h"
#include "base/text.h"
#include "node/nat/race.h"
#include "node/nat/upnp.h"
#include "node/nat/xml.h"

namespace cv::nat {
namespace {

constexpr int kListenMilliseconds = 2000;
constexpr int kMulticastHops = 2;
constexpr uint16_t kHTTPPort = 80;

struct KnownService {
  int DeviceVersion;
  std::string_view Type;
  std::string_view Name;
};

constexpr KnownService kKnownServices[] = {
    {1, "urn:schemas-upnp-org:service:WANIPConnection:1", "IGDv1-IP1"},
    {1, "urn:schemas-upnp-org:service:WANPPPConnection:1", "IGDv1-PPP1"},
    {2, "urn:schemas-upnp-org:service:WANIPConnection:1", "IGDv2-IP1"},
    {2, "urn:schemas-upnp-org:service:WANIPConnection:2", "IGDv2-IP2"},
    {2, "urn:schemas-upnp-org:service:WANPPPConnection:1", "IGDv2-PPP1"},
};

/// Where the devices of one version that answer have their descriptions.
std::vector<std::string> FindDevices(int version) {
  const auto type = fmt::format("urn:schemas-upnp-org:device:WANConnectionDevice:{}", version);
  UPNPDev* first =
      upnpDiscoverDevice(type.c_str(), kListenMilliseconds, /*multicastif=*/nullptr,
                         /*minissdpdsock=*/"", UPNP_LOCAL_PORT_ANY, /*ipv6=*/0, kMulticastHops,
                         /*error=*/nullptr);
  const Defer release([&] { freeUPNPDevlist(first); });

  std::vector<std::string> locations;
  for (const UPNPDev* device = first; device != nullptr; device = device->pNext) {
    locations.emplace_back(device->descURL);
  }
  return locations;
}

/// The service that a part of a description holds, if it is one that we know.
std::optional<GatewayService> ReadService(std::string_view part, const boost::urls::url_view& base,
                                          int version) {
  auto elements = LeafElements(std::string(part));
  const std::string_view type = TrimSpace(elements["serviceType"]);
  const auto* known = std::ranges::find_if(kKnownServices, [&](const KnownService& service) {
    return service.DeviceVersion == version && service.Type == type;
  });

  const auto reference = boost::urls::parse_uri_reference(TrimSpace(elements["controlURL"]));
  boost::urls::url control;
  if (known == std::end(kKnownServices) || !reference || !resolve(base, *reference, control)) {
    return std::nullopt;
  }
  return GatewayService{
      .Name = std::string(known->Name),
      .Host = base.host_address(),
      .Port = base.has_port() ? base.port_number() : kHTTPPort,
      .Client = NewSOAPClient(control.c_str(), std::string(type)),
  };
}

/// In the order of the description. miniupnpc's reader of descriptions would keep only two.
std::vector<GatewayService> ReadServices(const std::string& description,
                                         const std::string& location, int version) {
  const std::string stated(TrimSpace(LeafElements(description)["URLBase"]));
  const auto base = boost::urls::parse_uri(stated.empty() ? location : stated);
  if (!base) {
    return {};
  }

  // This ends both tags of a service, with or without a namespace prefix.
  constexpr std::string_view kBoundary = "service>";
  std::vector<GatewayService> services;
  for (const std::string_view part : Split(description, kBoundary)) {
    if (std::optional<GatewayService> service = ReadService(part, *base, version)) {
      services.push_back(*std::move(service));
    }
  }
  return services;
}

Search SearchForVersion(int version) {
  return [version](const Context& context) -> InterfacePtr {
    for (const std::string& location : FindDevices(version)) {
      if (InterfacePtr router = ProbeDevice(context, location, version)) {
        return router;
      }
    }
    return nullptr;
  };
}

}  // namespace

InterfacePtr ProbeDevice(const Context& context, const std::string& location, int version) {
  const std::string description = FetchDescription(context, location).value_or("");
  for (GatewayService& service : ReadServices(description, location, version)) {
    if (auto router = std::make_shared<UPnP>(std::move(service)); router->IsNATEnabled(context)) {
      return router;
    }
  }
  return nullptr;
}

InterfacePtr DiscoverUPnP(const Context& context) {
  Race race(context, {SearchForVersion(1), SearchForVersion(2)});
  return race.Winner(context).value_or(nullptr);
}

}  // namespace cv::nat
