#include "node/nat/autodisc.h"

#include "node/nat/pmp.h"
#include "node/nat/upnp_discovery.h"

namespace cv::nat {
namespace {

class AutoDisc final : public Interface {
 public:
  AutoDisc(std::string what, std::vector<Search> searches)
      : what_(std::move(what)), searches_(std::move(searches)) {}

  Result<uint16_t> AddMapping(const Context& context, const Mapping& mapping,
                              std::string_view description, Duration lifetime) override {
    return CV_TRY(Router(context))->AddMapping(context, mapping, description, lifetime);
  }

  Status DeleteMapping(const Context& context, const Mapping& mapping) override {
    return CV_TRY(Router(context))->DeleteMapping(context, mapping);
  }

  Result<IP> ExternalIP(const Context& context) override {
    return CV_TRY(Router(context))->ExternalIP(context);
  }

  /// Waits for a discovery that is under way, but starts none.
  std::string String() const override {
    const InterfacePtr router = started_ ? Must(race_->Winner(Context())) : nullptr;
    return router ? router->String() : what_;
  }

 private:
  Result<InterfacePtr> Router(const Context& context) {
    std::call_once(once_, [&] {
      race_ = std::make_unique<Race>(Context(), searches_);
      started_ = true;
    });

    InterfacePtr router = CV_TRY(race_->Winner(context));
    if (!router) {
      return Errorf("no {} router discovered", what_);
    }
    return router;
  }

  const std::string what_;
  const std::vector<Search> searches_;
  std::once_flag once_;
  std::atomic<bool> started_ = false;
  std::unique_ptr<Race> race_;
};

}  // namespace

InterfacePtr AutoDiscover(std::string what, std::vector<Search> searches) {
  return std::make_shared<AutoDisc>(std::move(what), std::move(searches));
}

InterfacePtr Any() { return AutoDiscover("UPnP or NAT-PMP", {DiscoverUPnP, DiscoverPMP}); }

}  // namespace cv::nat
