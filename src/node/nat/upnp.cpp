#include "node/nat/upnp.h"

#include <random>

#include "base/defer.h"
#include "base/random.h"
#include "base/text.h"

namespace cv::nat {
namespace {

constexpr uint16_t kLowestRandomPort = 10000;
constexpr uint16_t kHighestRandomPort = 65534;

/// An action on the mapping of one external port, for every remote host.
Action PortAction(std::string name, std::string_view protocol, int external_port) {
  return {std::move(name),
          {
              {"NewRemoteHost", ""},
              {"NewExternalPort", std::to_string(external_port)},
              {"NewProtocol", ToUpper(protocol)},
          }};
}

Result<uint16_t> RandomPort(const RandomSource& source) {
  FastRandom random = CV_TRY(FastRandom::From(source));
  return std::uniform_int_distribution(kLowestRandomPort, kHighestRandomPort)(random);
}

Result<uint16_t> ReservedPort(ActionResults results) {
  if (const auto port = ParseInteger<uint16_t>(TrimSpace(results["NewReservedPort"]))) {
    return *port;
  }
  return Error("bad port in response");
}

}  // namespace

Result<uint16_t> UPnP::AddMapping(const Context& context, const Mapping& mapping,
                                  std::string_view description, Duration lifetime) {
  CV_TRY(CheckPorts(mapping));
  const uint32_t lease = CV_TRY(LeaseSeconds(lifetime));
  const IP internal = CV_TRY(InternalAddress());

  const auto add = [&](std::string name, int external_port) {
    Action action = PortAction(std::move(name), mapping.Protocol, external_port);
    action.Arguments.emplace_back("NewInternalPort", std::to_string(mapping.InternalPort));
    action.Arguments.emplace_back("NewInternalClient", internal.String());
    action.Arguments.emplace_back("NewEnabled", "1");
    action.Arguments.emplace_back("NewPortMappingDescription", description);
    action.Arguments.emplace_back("NewLeaseDuration", std::to_string(lease));
    return Call(context, action);
  };

  // This fails whenever there was no such mapping.
  (void)DeleteMapping(context, mapping);
  if (add("AddPortMapping", mapping.ExternalPort)) {
    return static_cast<uint16_t>(mapping.ExternalPort);
  }

  if (service_.Name == "IGDv2-IP2") {
    return ReservedPort(CV_TRY(add("AddAnyPortMapping", mapping.ExternalPort)));
  }
  const uint16_t port = CV_TRY(RandomPort(random_));
  CV_TRY(add("AddPortMapping", port));
  return port;
}

Status UPnP::DeleteMapping(const Context& context, const Mapping& mapping) {
  CV_TRY(CheckPorts(mapping));
  CV_TRY(Call(context, PortAction("DeletePortMapping", mapping.Protocol, mapping.ExternalPort)));
  return {};
}

Result<IP> UPnP::ExternalIP(const Context& context) {
  ActionResults results = CV_TRY(Call(context, {"GetExternalIPAddress"}));
  if (const std::optional<IP> ip = IP::Parse(results["NewExternalIPAddress"])) {
    return *ip;
  }
  return Error("bad IP in response");
}

bool UPnP::IsNATEnabled(const Context& context) {
  ActionResults results = Call(context, {"GetNATRSIPStatus"}).value_or(ActionResults());
  const std::string enabled = ToLower(TrimSpace(results["NewNATEnabled"]));
  return enabled == "1" || enabled == "true" || enabled == "yes";
}

Result<ActionResults> UPnP::Call(const Context& context, const Action& action) {
  CV_TRY(busy_.Send(context, {}));
  const Defer release([&] { busy_.TryReceive(); });

  CV_TRY(context.SleepUntil(std::max(next_request_, context.Now())));
  Result<ActionResults> results = service_.Client(context, action);
  next_request_ = context.GetClock().After(kRateLimit);
  return results;
}

/// This host's address in the gateway's network.
Result<IP> UPnP::InternalAddress() const {
  const IP gateway = CV_TRY(netutil::ResolveV4(service_.Host));
  for (const netutil::Prefix& own : CV_TRY(netutil::InterfaceAddresses())) {
    if (own.Contains(gateway)) {
      return own.Address;
    }
  }
  return Errorf("could not find local address in same net as {}:{}", gateway, service_.Port);
}

}  // namespace cv::nat
