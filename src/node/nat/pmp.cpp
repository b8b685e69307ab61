#include "node/nat/pmp.h"

#define ENABLE_STRNATPMPERR
#include <natpmp.h>
#include <poll.h>

#include "base/defer.h"
#include "base/text.h"
#include "node/nat/race.h"
#include "node/netutil/netlist.h"

namespace cv::nat {
namespace {

constexpr std::chrono::seconds kDiscoveryTimeout(1);

/// How often a waiting request looks at its context, and lets the library see if a retry is due.
constexpr int kPollMilliseconds = 25;

Status Check(int code) { return code < 0 ? Errorf("NAT-PMP: {}", strnatpmperr(code)) : Status(); }

/// One request, which `send` makes, and its answer. The library repeats it for two minutes.
Result<natpmpresp_t> Exchange(const Context& context, in_addr gateway, int answer_type,
                              const std::function<int(natpmp_t*)>& send) {
  natpmp_t client = {};
  const Defer close([&] { closenatpmp(&client); });
  CV_TRY(Check(initnatpmp(&client, /*forcegw=*/1, gateway.s_addr)));
  CV_TRY(Check(send(&client)));

  natpmpresp_t answer = {};
  int code = NATPMP_TRYAGAIN;
  while (code == NATPMP_TRYAGAIN) {
    CV_TRY(context.Err());
    pollfd socket = {client.s, POLLIN};
    poll(&socket, 1, kPollMilliseconds);
    code = readnatpmpresponseorretry(&client, &answer);
  }

  CV_TRY(Check(code));
  if (answer.type != answer_type) {
    return Errorf("NAT-PMP: answer of type {}, want {}", answer.type, answer_type);
  }
  return answer;
}

class PMP final : public Interface {
 public:
  explicit PMP(in_addr gateway) : gateway_(gateway) {}

  Result<uint16_t> AddMapping(const Context& context, const Mapping& mapping, std::string_view,
                              Duration lifetime) override {
    if (lifetime <= Duration::zero()) {
      return Error("lifetime must not be <= 0");
    }
    CV_TRY(CheckPorts(mapping));
    return Map(context, mapping, CV_TRY(LeaseSeconds(lifetime)));
  }

  Status DeleteMapping(const Context& context, const Mapping& mapping) override {
    CV_TRY(CheckPorts(mapping));
    CV_TRY(Map(context, {.Protocol = mapping.Protocol, .InternalPort = mapping.InternalPort}, 0));
    return {};
  }

  Result<IP> ExternalIP(const Context& context) override {
    const natpmpresp_t answer = CV_TRY(
        Exchange(context, gateway_, NATPMP_RESPTYPE_PUBLICADDRESS, sendpublicaddressrequest));
    return IP::FromV4(answer.pnu.publicaddress.addr);
  }

  std::string String() const override { return fmt::format("NAT-PMP({})", IP::FromV4(gateway_)); }

 private:
  Result<uint16_t> Map(const Context& context, const Mapping& mapping, uint32_t seconds) const {
    const bool is_tcp = EqualIgnoringCase(mapping.Protocol, "tcp");
    if (!is_tcp && !EqualIgnoringCase(mapping.Protocol, "udp")) {
      return Errorf("NAT-PMP: unknown protocol {}", Quote(mapping.Protocol));
    }

    const auto send = [&](natpmp_t* client) {
      return sendnewportmappingrequest(client, is_tcp ? NATPMP_PROTOCOL_TCP : NATPMP_PROTOCOL_UDP,
                                       mapping.InternalPort, mapping.ExternalPort, seconds);
    };
    const int type = is_tcp ? NATPMP_RESPTYPE_TCPPORTMAPPING : NATPMP_RESPTYPE_UDPPORTMAPPING;
    return CV_TRY(Exchange(context, gateway_, type, send)).pnu.newportmapping.mappedpublicport;
  }

  const in_addr gateway_;
};

}  // namespace

InterfacePtr NewPMP(in_addr gateway) { return std::make_shared<PMP>(gateway); }

std::vector<IP> PotentialGateways(std::span<const netutil::Prefix> addresses) {
  static const netutil::Netlist private_networks = {"10.0.0.0/8", "172.16.0.0/12",
                                                    "192.168.0.0/16"};

  std::vector<IP> gateways;
  for (const netutil::Prefix& address : addresses) {
    if (private_networks.Contains(address.Address)) {
      gateways.push_back(address.Network());
      gateways.back().Octets.back() |= 1;
    }
  }
  return gateways;
}

InterfacePtr DiscoverPMP(const Context& context) {
  const auto addresses = netutil::InterfaceAddresses();
  if (!addresses) {
    return nullptr;
  }

  std::vector<Search> searches;
  for (const IP& gateway : PotentialGateways(*addresses)) {
    searches.emplace_back([router = NewPMP(*gateway.ToV4())](const Context& search) {
      return router->ExternalIP(search) ? router : nullptr;
    });
  }
  const Context limited = context.WithTimeout(kDiscoveryTimeout);
  return Race(limited, searches).Winner(limited).value_or(nullptr);
}

}  // namespace cv::nat
