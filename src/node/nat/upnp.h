#pragma once

#include "base/channel.h"
#include "base/random.h"
#include "node/nat/interface.h"
#include "node/nat/soap.h"

namespace cv::nat {

/// The least time from the end of one request to a UPnP gateway to the start of the next.
inline constexpr std::chrono::milliseconds kRateLimit(200);

/// A connection service of an Internet Gateway Device.
struct GatewayService {
  std::string Name;  ///< Such as "IGDv1-IP1".
  std::string Host;  ///< Of the device's base URL, like the port.
  uint16_t Port = 0;
  ServiceClient Client;
};

class UPnP final : public Interface {
 public:
  /// Draws from `random` the port to try when the one asked for is refused.
  explicit UPnP(GatewayService service, RandomSource random = SystemRandom)
      : service_(std::move(service)), random_(std::move(random)) {}

  /// Replaces any mapping of the external port, and settles for another port if that is refused.
  /// A lifetime of zero asks for a mapping without end.
  Result<uint16_t> AddMapping(const Context& context, const Mapping& mapping,
                              std::string_view description, Duration lifetime) override;
  Status DeleteMapping(const Context& context, const Mapping& mapping) override;
  Result<IP> ExternalIP(const Context& context) override;
  std::string String() const override { return "UPNP " + service_.Name; }

  /// False also if the gateway doesn't tell.
  bool IsNATEnabled(const Context& context);

 private:
  Result<ActionResults> Call(const Context& context, const Action& action);
  Result<IP> InternalAddress() const;

  const GatewayService service_;
  const RandomSource random_;

  Signal busy_{1};  ///< Full during a request: a lock whose wait a context can end.
  TimePoint next_request_ = TimePoint::min();
};

}  // namespace cv::nat
