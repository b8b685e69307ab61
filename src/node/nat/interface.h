#pragma once

#include "base/context.h"
#include "node/netutil/ip.h"

/// Asks a router to forward ports to this host.
namespace cv::nat {

using netutil::IP;

inline constexpr std::chrono::minutes DefaultMapTimeout(10);

/// A forwarding from a port of the router to a port of this host.
struct Mapping {
  std::string Protocol;  ///< "TCP" or "UDP", in either case.
  int ExternalPort = 0;
  int InternalPort = 0;
};

/// A router. Any thread may use one. It keeps no track of mappings: renewal is up to the caller.
class Interface {
 public:
  virtual ~Interface() = default;

  /// Gives the external port that was mapped, which may not be the one that was asked for.
  virtual Result<uint16_t> AddMapping(const Context& context, const Mapping& mapping,
                                      std::string_view description, Duration lifetime) = 0;
  virtual Status DeleteMapping(const Context& context, const Mapping& mapping) = 0;
  virtual Result<IP> ExternalIP(const Context& context) = 0;
  virtual std::string String() const = 0;
};

using InterfacePtr = std::shared_ptr<Interface>;

/// Refuses a port that doesn't fit into 16 bits.
Status CheckPorts(const Mapping& mapping);

/// A lifetime in whole seconds. A positive one never becomes zero, which both protocols give a
/// meaning of its own.
Result<uint32_t> LeaseSeconds(Duration lifetime);

}  // namespace cv::nat
