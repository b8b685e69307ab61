// What can be checked of port mapping without a real gateway.

#include <future>

#include "base/channel.h"
#include "node/nat/autodisc.h"
#include "node/nat/pmp.h"
#include "node/nat/upnp.h"
#include "node/nat/upnp_discovery.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/peer.h"

namespace cv::nat {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// The result of ToV4 is dereferenced unchecked, so the text must be an IPv4 address.
InterfacePtr RouterAt(const std::string& address) { return NewPMP(*IP::Parse(address)->ToV4()); }

/// A gateway that gives the same results for every action.
UPnP GatewayThatAnswers(const ActionResults& results) {
  // The client holds its own copy of the results, because it is called after this function has
  // returned.
  return UPnP(
      {"IGDv1-IP1", "127.0.0.1", 1, [=](const Context&, const Action&) { return results; }});
}

TEST(NAT, RoundsLifetimesToSecondsButNeverToZero) {
  // Fractions are cut off, so 90.5 s gives 90, but 1 ns is raised to 1. What exceeds 32 bits is
  // capped at UINT32_MAX.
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

  // The stub would accept any action, so an error from the UPnP router must come from its own
  // check of the ports. The external port is one past the 16-bit range here, and the internal one
  // is negative below.
  for (Interface* router : std::initializer_list<Interface*>{pmp.get(), &upnp}) {
    EXPECT_THAT(router->AddMapping(context, {"tcp", 65536, 1}, "", 1s),
                FailsWith("invalid port 65536"));
    EXPECT_THAT(router->DeleteMapping(context, {"tcp", 1, -1}), FailsWith("invalid port -1"));
  }
  // In NAT-PMP a lifetime of zero asks for a mapping's removal, so it can't be used to add one.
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
  // The wait counts from the first request, not from the moment the second is asked for. Whether
  // the thread has started by now or not, 1 ns is left.
  clock.Advance(kRateLimit - 1ns);
  clock.AwaitSleepers(1, 1ns);
  clock.Advance(1ns);
  // The fixed results have no entry for the NAT state, which reads as not enabled.
  EXPECT_FALSE(second.get());
}

TEST(UPnP, SettlesForAPortDrawnFromItsSource) {
  // Asks for port 5000, has the gateway refuse it once, and returns the port granted instead. The
  // random source repeats one byte, so the outcome depends on that byte alone.
  const auto settle = [](uint8_t byte) {
    std::vector<std::string> asked;
    const ServiceClient client = [&](const Context&,
                                     const Action& action) -> Result<ActionResults> {
      if (action.Name == "AddPortMapping") {
        // The external port is the second argument of the action.
        asked.push_back(action.Arguments[1].second);
        if (asked.size() == 1) {
          return Error("ConflictInMappingEntry");
        }
      }
      return ActionResults();
    };
    const RandomSource fixed = [byte](ByteSpan out) {
      std::ranges::fill(out, byte);
      return Status();
    };
    UPnP router({"IGDv1-IP1", "127.0.0.1", 1, client}, fixed);

    test::ManualClock clock;
    auto port = test::InBackground(
        [&] { return router.AddMapping(Context(clock), {"tcp", 5000, 5000}, "", 0s); });
    // The first request goes out at once and two more wait for their turn. Each needs its own step
    // of the clock, taken once the call is asleep; advancing earlier could miss it.
    for (int turn = 0; turn < 2; ++turn) {
      clock.AwaitSleepers(1);
      clock.Advance(kRateLimit);
    }
    const uint16_t granted = Must(port.get());
    EXPECT_THAT(asked, ElementsAre("5000", std::to_string(granted)));
    EXPECT_GE(granted, 10000);
    return granted;
  };
  EXPECT_EQ(settle(7), settle(7));
  EXPECT_NE(settle(7), settle(8));
}

TEST(UPnP, StopsWaitingForItsTurnWhenTheContextEnds) {
  Signal asked(1);
  UPnP router({.Client = [&](const Context& context, const Action&) -> Result<ActionResults> {
    // Tells the test that the first call has reached the client and so holds the turn. Without
    // this the second call might get there first.
    asked.TrySend({});
    return context.SleepUntil(kNoDeadline).error();
  }});
  const Context first;
  auto stuck = test::InBackground([&] { return router.ExternalIP(first); });
  ASSERT_OK(asked.Receive(Context()));

  EXPECT_THAT(router.ExternalIP(Context().WithTimeout(1ms)), FailsWith(ErrDeadlineExceeded));
  // The client sleeps without a deadline, so cancelling is what ends the first call.
  first.Cancel();
}

TEST(UPnP, TriesEveryServiceOfItsVersionUntilOneHasNAT) {
  test::Listener device;
  const std::string origin = "http://" + device.Host();
  const auto service = [](std::string_view type, std::string_view url) {
    return fmt::format(
        "<service><controlURL>{}</controlURL><SCPDURL/><serviceType>\n"
        "urn:schemas-upnp-org:service:{}</serviceType></service>",
        url, type);
  };
  // A probe for version 1 passes over /newer and the URL that can't be parsed. The rest are asked
  // in document order, and /spare is never reached because /c has NAT. The line break before each
  // type has to be trimmed.
  const std::string services =
      service("WANIPConnection:2", "/newer") + service("WANIPConnection:1", "/a") +
      service("WANIPConnection:1", "b") + service("WANIPConnection:1", "http://[") +
      service("WANPPPConnection:1", origin + "/c") + service("WANIPConnection:1", "/spare");

  // A relative control URL is resolved against the description's own address, so b becomes /dir/b,
  // unless URLBase names another base.
  const std::pair<std::string, std::string> cases[] = {
      {"", "/dir/b"},
      {"<URLBase>" + origin + "</URLBase>", "/b"},
  };
  for (const auto& [base, relative] : cases) {
    auto router = test::InBackground([&] { return ProbeDevice(Context(), origin + "/dir/x", 1); });
    // Serves one connection, so the calls below fix the order of requests. The added space makes
    // the path match to its end.
    const auto answer = [&](const std::string& request, const std::string& body) {
      test::Wire wire = device.Accept();
      EXPECT_THAT(wire.ReadRequest(), testing::StartsWith(request + " "));
      wire.Write(test::HTTPReply("200 OK", body));
    };
    answer("GET /dir/x", fmt::format("<root>{}<device>{}</device></root>", base, services));
    answer("POST /a", "<NewNATEnabled>0</NewNATEnabled>");
    // An error reply counts as having no NAT, and the probe moves on to the next service.
    answer("POST " + relative, "<errorCode>401</errorCode>");
    answer("POST /c", "<NewNATEnabled>1</NewNATEnabled>");

    const InterfacePtr found = router.get();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->String(), "UPNP IGDv1-PPP1");
  }
}

TEST(AutoDiscover, SearchesOnlyOnce) {
  std::atomic<int> searches = 0;
  const Search in_vain = [&](const Context&) {
    ++searches;
    return nullptr;
  };
  const InterfacePtr router = AutoDiscover("odd", {in_vain, in_vain});
  EXPECT_EQ(router->String(), "odd");
  // Neither creating the router nor asking its name starts a search.
  EXPECT_EQ(searches, 0);

  EXPECT_THAT(router->ExternalIP(Context()), FailsWith("no odd router discovered"));
  EXPECT_THAT(router->DeleteMapping(Context(), {}), FailsWith("no odd router discovered"));
  // Two searches ran once each for the first request; the second request reused their failure.
  EXPECT_EQ(searches, 2);
}

TEST(AutoDiscover, TakesTheFirstFindEvenAfterItsCallerGaveUp) {
  Signal answer(1);
  const Search slow = [&](const Context& context) {
    return answer.Receive(context) ? RouterAt("127.0.0.2") : nullptr;
  };
  // Ends when the other search has won and its context is cancelled. The router it then returns
  // comes too late to count.
  const Search endless = [](const Context& context) {
    EXPECT_THAT(context.SleepUntil(kNoDeadline), FailsWith(ErrCanceled));
    return RouterAt("127.0.0.3");
  };
  const InterfacePtr router = AutoDiscover("odd", {endless, slow});

  // The caller's deadline ends its own wait but not the discovery, which goes on in the
  // background.
  EXPECT_THAT(router->ExternalIP(Context().WithTimeout(0s)), FailsWith(ErrDeadlineExceeded));
  answer.TrySend({});
  // Once a discovery is running, String waits for its result instead of giving the placeholder
  // name.
  EXPECT_EQ(router->String(), "NAT-PMP(127.0.0.2)");
}

}  // namespace
}  // namespace cv::nat
