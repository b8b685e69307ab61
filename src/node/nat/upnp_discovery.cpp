#include "node/nat/upnp_discovery.h"

#include <algorithm>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/miniwget.h>
#include <netdb.h>

#include "base/defer.h"
#include "node/nat/race.h"
#include "node/nat/upnp.h"

namespace cv::nat {
namespace {

constexpr int kListenMilliseconds = 2000;
constexpr int kMulticastHops = 2;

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

/// The service in the device's `first` place, if it is one that we know.
std::optional<GatewayService> FirstService(IGDdatas& device, const std::string& location,
                                           int version) {
  const auto* known = std::ranges::find_if(kKnownServices, [&](const KnownService& service) {
    return service.DeviceVersion == version && service.Type == device.first.servicetype;
  });

  UPNPUrls urls = {};
  GetUPNPUrls(&urls, &device, location.c_str(), /*scope_id=*/0);
  const Defer release([&] { FreeUPNPUrls(&urls); });

  const char* base_url = device.urlbase[0] != '\0' ? device.urlbase : location.c_str();
  char host[NI_MAXHOST] = {};
  uint16_t port = 0;
  char* path = nullptr;
  if (known == std::end(kKnownServices) || urls.controlURL == nullptr ||
      !parseURL(base_url, host, &port, &path, /*scope_id=*/nullptr)) {
    return std::nullopt;
  }
  return GatewayService{std::string(known->Name), host, port,
                        NewSOAPClient(urls.controlURL, std::string(known->Type))};
}

InterfacePtr ProbeDevice(const Context& context, const std::string& location, int version) {
  const std::string description = FetchDescription(context, location).value_or("");
  IGDdatas device = {};
  parserootdesc(description.data(), description.size(), &device);

  for (const IGDdatas_service& candidate : {device.first, device.second}) {
    device.first = candidate;
    if (std::optional<GatewayService> service = FirstService(device, location, version)) {
      if (auto router = std::make_shared<UPnP>(*std::move(service));
          router->IsNATEnabled(context)) {
        return router;
      }
    }
  }
  return nullptr;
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

InterfacePtr DiscoverUPnP(const Context& context) {
  Race race(context, {SearchForVersion(1), SearchForVersion(2)});
  return race.Winner(context).value_or(nullptr);
}

}  // namespace cv::nat
