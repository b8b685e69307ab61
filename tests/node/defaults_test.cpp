/*
 * Checks the node's default data directory, router and metrics, the log filter and the lists of
 * special networks. The tests share no fixture, but the metrics switch and the default registry
 * belong to the whole process. The test that flips the switch therefore puts it back.
 */
#include <pwd.h>

#include "base/defer.h"
#include "base/log/glog_handler.h"
#include "node/config.h"
#include "node/p2p/metrics.h"
#include "support/log_capture.h"
#include "support/matchers.h"

namespace cv::node {
namespace {

TEST(NodeDefaults, PutTheDataDirectoryInTheUsersHome) {
  EXPECT_EQ(DefaultDataDir([](const auto&) { return "/home/a/"; }), "/home/a/Library/Ethereum");

  // With nothing from the environment, the password database decides. A user without an entry
  // there gets an empty path.
  const passwd* user = getpwuid(getuid());
  EXPECT_EQ(DefaultDataDir([](const auto&) { return ""; }),
            user != nullptr ? Path(user->pw_dir) / "Library/Ethereum" : "");
}

TEST(NodeDefaults, SearchForNoRouterUntilAsked) {
  EXPECT_EQ(DefaultConfig().P2P.NAT->String(), "UPnP or NAT-PMP");
  EXPECT_NE(metrics::DefaultRegistry().Get("p2p/ingress"), nullptr);
}

TEST(NodeDefaults, RegisterSomeMetricsOnlyWhileTheyAreOn) {
  const Defer restore([before = metrics::Enabled()] { metrics::SetEnabled(before); });
  for (const bool on : {false, true}) {
    metrics::SetEnabled(on);
    metrics::Registry registry;
    const auto buckets = p2p::RegisterMetrics(registry);
    EXPECT_EQ(registry.Get("discover/bucket/16/count"), buckets.back());
    // Eight metrics depend on the switch, so it has to be set before they are registered.
    EXPECT_EQ(registry.GetAll().size(), on ? 36 : 28);
  }
}

TEST(GlogHandler, FiltersWhatItsChildrenWrite) {
  const test::LogCapture logs;
  const log::Logger logger(std::make_shared<log::GlogHandler>(logs.Logger().Handler()));
  // The logger that With derives must still go through the filter.
  logger.With("a", 1).Debug("quiet");
  logger.With("a", 1).Info("loud");
  EXPECT_THAT(logs.Text(), AllOf(HasSubstr("msg=loud a=1"), Not(HasSubstr("quiet"))));
}

TEST(Netlist, HoldsTheAddressesOfItsNetworks) {
  const std::pair<std::string, bool> cases[] = {
      {"198.17.255.255", false}, {"198.18.0.0", true},       {"198.19.255.255", true},
      {"198.20.0.0", false},     {"::ffff:192.0.0.9", true}, {"192.0.0.8", false},
      {"2001:1f:ffff::1", true}, {"2001:30::", false},       {"::", false},
  };
  for (const auto& [text, special] : cases) {
    const netutil::IP ip = netutil::IP::Parse(text).value();
    EXPECT_EQ(netutil::Special4().Contains(ip) || netutil::Special6().Contains(ip), special)
        << text;
  }
  for (const char* text : {"10.0.0.0", "10.0.0.0/33", "10.0.0/8", "::/129", "::/-1"}) {
    EXPECT_FALSE(netutil::Prefix::Parse(text)) << text;
  }
}

}  // namespace
}  // namespace cv::node
