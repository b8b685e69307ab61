// What can be checked of port mapping without sending anything.

#include <future>

#include "base/channel.h"
#include "node/nat/autodisc.h"
#include "node/nat/pmp.h"
#include "node/nat/upnp.h"
#include "support/manual_clock.h"
#include "support/matchers.h"

namespace cv::nat {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

InterfacePtr RouterAt(const std::string& address) { return NewPMP(*IP::Parse(address)->ToV4()); }

/// A gateway that gives the same results for every action.
UPnP GatewayThatAnswers(const ActionResults& results) {
  return UPnP(
      {"IGDv1-IP1", "127.0.0.1", 1, [=](const Context&, const Action&) { return results; }});
}

TEST(NAT, RoundsLifetimesToSecondsButNeverToZero) {
  const std::pair<Duration, uint32_t> cases[] = {
      {0s, 0}, {1ns, 1}, {90'500ms, 90}, {Duration::max(), UINT32_MAX}};
  for (const auto& [lifetime, seconds] : cases) {
    EXPECT_THAT(LeaseSeconds(lifetime), Gives(seconds));
  }
  EXPECT_THAT(LeaseSeconds(-1ns), Fails());
}

TEST(NAT, RefusesWhatTheProtocolsCannotSay) {
  const Context context;
  const InterfacePtr pmp = RouterAt("127.0.0.1");
  UPnP upnp = GatewayThatAnswers({});

  for (Interface* router : std::initializer_list<Interface*>{pmp.get(), &upnp}) {
    EXPECT_THAT(router->AddMapping(context, {"tcp", 65536, 1}, "", 1s),
                FailsWith("invalid port 65536"));
    EXPECT_THAT(router->DeleteMapping(context, {"tcp", 1, -1}), FailsWith("invalid port -1"));
  }
  EXPECT_THAT(pmp->AddMapping(context, {"tcp", 1, 1}, "", 0s),
              FailsWith("lifetime must not be <= 0"));
  EXPECT_THAT(pmp->AddMapping(context, {"sctp", 1, 1}, "", 1s), FailsWith(HasSubstr("protocol")));
}

TEST(NAT, GuessesGatewaysInPrivateNetworksOnly) {
  std::vector<netutil::Prefix> own;
  for (const char* text : {"10.1.2.3/8", "127.0.0.1/8", "172.32.0.9/16", "192.168.1.200/25"}) {
    own.push_back(netutil::Prefix::Parse(text).value());
  }
  EXPECT_THAT(PotentialGateways(own),
              ElementsAre(*IP::Parse("10.0.0.1"), *IP::Parse("192.168.1.129")));
}

TEST(UPnP, SpacesItsRequests) {
  test::ManualClock clock;
  const Context context(clock);
  UPnP router = GatewayThatAnswers({{"NewExternalIPAddress", "soon"}});
  EXPECT_THAT(router.ExternalIP(context), FailsWith("bad IP in response"));

  auto second = std::async(std::launch::async, [&] { return router.IsNATEnabled(context); });
  clock.Advance(kRateLimit - 1ns);
  clock.AwaitSleepers(1, 1ns);
  clock.Advance(1ns);
  EXPECT_FALSE(second.get());
}

TEST(AutoDiscover, SearchesOnlyOnce) {
  std::atomic<int> searches = 0;
  const Search in_vain = [&](const Context&) {
    ++searches;
    return nullptr;
  };
  const InterfacePtr router = AutoDiscover("odd", {in_vain, in_vain});
  EXPECT_EQ(router->String(), "odd");
  EXPECT_EQ(searches, 0);

  EXPECT_THAT(router->ExternalIP(Context()), FailsWith("no odd router discovered"));
  EXPECT_THAT(router->DeleteMapping(Context(), {}), FailsWith("no odd router discovered"));
  EXPECT_EQ(searches, 2);
}

TEST(AutoDiscover, TakesTheFirstFindEvenAfterItsCallerGaveUp) {
  Signal answer(1);
  const Search slow = [&](const Context& context) {
    return answer.Receive(context) ? RouterAt("127.0.0.2") : nullptr;
  };
  const Search endless = [](const Context& context) {
    EXPECT_THAT(context.SleepUntil(kNoDeadline), FailsWith(ErrCanceled));
    return RouterAt("127.0.0.3");
  };
  const InterfacePtr router = AutoDiscover("odd", {endless, slow});

  EXPECT_THAT(router->ExternalIP(Context().WithTimeout(0s)), FailsWith(ErrDeadlineExceeded));
  answer.TrySend({});
  EXPECT_EQ(router->String(), "NAT-PMP(127.0.0.2)");
}

}  // namespace
}  // namespace cv::nat
