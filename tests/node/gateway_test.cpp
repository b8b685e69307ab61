// Port mapping against a real gateway. Discovery sends to multicast and gateway addresses, so these
// tests move into a network namespace that has nothing but loopback.

#include <sched.h>

#include "base/environment.h"
#include "base/text.h"
#include "node/nat/autodisc.h"
#include "node/nat/pmp.h"
#include "node/nat/upnp_discovery.h"
#include "support/matchers.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace cv::nat {
namespace {

using namespace std::chrono_literals;
using testing::ContainsRegex;

constexpr const char* kSetUpNetwork = R"(
  ip link set lo up multicast on
  ip address add 192.168.77.1/24 dev lo
  ip route add 239.0.0.0/8 dev lo src 192.168.77.1
  nft add table inet filter
  for chain in miniupnpd prerouting_miniupnpd postrouting_miniupnpd; do
    nft add chain inet filter $chain
  done
)";

/// The gateway refuses to serve a reserved external address. No packet goes to this one.
constexpr const char* kConfig = R"(
ext_ifname=lo
ext_ip=11.22.33.44
listening_ip=192.168.77.1/24
ipv6_disable=yes
uuid=00000000-0000-0000-0000-000000000001
allow 1024-65535 0.0.0.0/0 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
)";

/// Where no system logger runs, the daemon would copy its log to the machine's console.
constexpr const char* kRunDaemon = R"(
  mount --bind /dev/null /dev/console
  exec "$0" -d -f config -P pid 2>&1
)";

/// Moves this thread, and what it starts from now on, into a fresh network namespace.
Status EnterNamespace() {
  if (unshare(CLONE_NEWNET) == 0) {
    return {};
  }
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    return SystemError("unshare", errno);
  }
  return WriteFile("/proc/self/uid_map", fmt::format("0 {} 1", geteuid()));
}

test::Outcome Shell(const std::string& script) {
  return test::RunProgram({"sh", {"-ec", "PATH=$PATH:/usr/sbin\n" + script}});
}

class Gateway : public testing::Test {
 protected:
  void SetUp() override {
    if (!exists(program_)) {
      GTEST_SKIP() << "scripts/setup.sh has not unpacked " << program_;
    }
    if (const Status entered = EnterNamespace(); !entered) {
      GTEST_SKIP() << "cannot make a network namespace: " << entered.error().String();
    }
    if (const test::Outcome outcome = Shell(kSetUpNetwork); outcome.ExitStatus != 0) {
      GTEST_SKIP() << "cannot set up a network namespace: " << outcome.Err;
    }
    // As the daemon starts. A chroot, for one, can't make its root private.
    const test::Outcome mounted = test::RunProgram(
        {"unshare", {"--mount", "sh", "-c", "mount --bind /dev/null /dev/console"}});
    if (mounted.ExitStatus != 0) {
      GTEST_SKIP() << "cannot give the gateway a private mount: " << mounted.Err;
    }
  }

  void Start(const std::string& settings = "") {
    Must(WriteFile(folder_ / "config", "enable_natpmp=yes\n" + settings + kConfig));
    daemon_.emplace(test::Command{
        .Program = "unshare",
        .Args = {"--mount", "sh", "-c", kRunDaemon, program_},
        .Directory = folder_.Name(),
    });
    if (!daemon_->ReadLine("Listening for NAT-PMP")) {
      const test::Outcome ended = daemon_->Wait();
      FAIL() << "the gateway did not start: " << ended.Out << ended.Err;
    }
  }

  static std::string Rules() { return Shell("nft list ruleset").Out; }

  static auto Forwards(const Mapping& mapping) {
    return ContainsRegex(fmt::format("dport {} dnat ip to 192.168.77.1:{}", mapping.ExternalPort,
                                     mapping.InternalPort));
  }

  /// Maps a port, whichever the gateway grants, and removes it again.
  int AddAndDelete(Interface& router, Mapping mapping, Duration lifetime) {
    const auto port = router.AddMapping(context_, mapping, "a <b> & c", lifetime);
    EXPECT_OK(port);
    mapping.ExternalPort = port.value_or(0);
    EXPECT_THAT(Rules(), Forwards(mapping));

    EXPECT_OK(router.DeleteMapping(context_, mapping));
    EXPECT_THAT(Rules(), Not(HasSubstr("dnat")));
    return mapping.ExternalPort;
  }

  const Path program_ = test::SourceDir() / ".cache/miniupnpd/usr/sbin/miniupnpd";
  const IP external_ = *IP::Parse("11.22.33.44");
  const Context context_ = Context().WithTimeout(120s);
  test::TempDir folder_;
  std::optional<test::Process> daemon_;
};

TEST_F(Gateway, MapsPortsByNATPMP) {
  Start();
  const InterfacePtr router = DiscoverPMP(context_);
  ASSERT_TRUE(router);
  EXPECT_EQ(router->String(), "NAT-PMP(192.168.77.1)");
  EXPECT_THAT(router->ExternalIP(context_), Gives(external_));
  EXPECT_EQ(AddAndDelete(*router, {"TCP", 30304, 30303}, DefaultMapTimeout), 30304);
  EXPECT_EQ(AddAndDelete(*router, {"udp", 30305, 30303}, DefaultMapTimeout), 30305);

  EXPECT_OK(router->AddMapping(context_, {"tcp", 30306, 30303}, "", 1ms));
  EXPECT_TRUE(daemon_->ReadLine("30306->192.168.77.1:30303 tcp lifetime=1s"));
}

TEST_F(Gateway, MapsPortsByUPnPVersionTwo) {
  Start();
  const InterfacePtr router = DiscoverUPnP(context_);
  ASSERT_TRUE(router);
  EXPECT_EQ(router->String(), "UPNP IGDv2-IP2");
  EXPECT_THAT(router->ExternalIP(context_), Gives(external_));
  EXPECT_EQ(AddAndDelete(*router, {"tcp", 30304, 30303}, DefaultMapTimeout), 30304);
  EXPECT_GE(AddAndDelete(*router, {"udp", 1023, 30303}, DefaultMapTimeout), 1024);
}

TEST_F(Gateway, MapsPortsByUPnPVersionOne) {
  Start("force_igd_desc_v1=yes");
  const InterfacePtr router = DiscoverUPnP(context_);
  ASSERT_TRUE(router);

  // The gateway answers the searches for both versions.
  EXPECT_THAT(router->String(), testing::AnyOf("UPNP IGDv1-IP1", "UPNP IGDv2-IP1"));
  EXPECT_OK(router->AddMapping(context_, {"tcp", 30304, 9999}, "", DefaultMapTimeout));
  EXPECT_EQ(AddAndDelete(*router, {"tcp", 30304, 30303}, DefaultMapTimeout), 30304);
  EXPECT_GE(AddAndDelete(*router, {"tcp", 80, 30303}, DefaultMapTimeout), 10000);
  EXPECT_THAT(router->AddMapping(context_, {"tcp", 80, 80}, "", 1min),
              FailsWith(HasSubstr("AddPortMapping: UPnP error")));
}

TEST_F(Gateway, IsFoundByAnyOnlyIfItRunsAtTheFirstRequest) {
  const InterfacePtr early = Any();
  EXPECT_THAT(early->ExternalIP(context_), FailsWith("no UPnP or NAT-PMP router discovered"));

  Start();
  EXPECT_THAT(early->ExternalIP(context_), Fails());
  EXPECT_THAT(Any()->ExternalIP(context_), Gives(external_));
}

// Where the daemon can have no private mount, as in a chroot, the tests above skip and give
// unshare's own reason; here an unshare that always refuses stands in for such a machine.
TEST(GatewayWithoutAPrivateMount, SkipsWithTheReason) {
  const test::TempDir bin;
  Must(WriteFile(bin / "unshare",
                 "#!/bin/sh\necho 'unshare: cannot change root filesystem propagation: Invalid "
                 "argument' >&2\nexit 1\n"));
  std::filesystem::permissions(bin / "unshare", std::filesystem::perms::owner_all);
  const test::Outcome run = test::RunProgram(
      {test::BuildDir() / "bin/node_test",
       {"--gtest_filter=Gateway.MapsPortsByNATPMP"},
       {{"PATH", bin.Name().native() + ":" + SystemEnvironment("PATH").value_or("")}}});
  for (const char* earlier : {"has not unpacked", "network namespace"}) {
    if (Contains(run.Out, earlier)) {
      GTEST_SKIP() << "the gateway's tests skip before they need a mount here";
    }
  }
  EXPECT_EQ(run.ExitStatus, 0) << run.Out;
  EXPECT_THAT(run.Out, HasSubstr("[  SKIPPED ]"));
  EXPECT_THAT(run.Out, HasSubstr("cannot give the gateway a private mount: unshare: cannot change "
                                 "root filesystem propagation: Invalid argument"));
}

}  // namespace
}  // namespace cv::nat
