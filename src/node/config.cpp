/*
 * Supplies a node's default settings and finds the data directory beneath the user's home. The
 * directory is worked out once, when the defaults are built, so a later change of HOME doesn't
 * move it.
 */
#include "node/config.h"

#include <pwd.h>
#include <unistd.h>

#include "node/nat/autodisc.h"
#include "node/p2p/metrics.h"

namespace cv::node {
namespace {

Path HomeDir(const Environment& environment) {
  // An empty HOME counts as unset and falls through to the user database.
  if (const std::string home = environment("HOME").value_or(""); !home.empty()) {
    return home;
  }

  passwd entry = {};
  passwd* found = nullptr;
  std::array<char, 16384> texts;
  getpwuid_r(getuid(), &entry, texts.data(), texts.size(), &found);
  // `pw_dir` points into `texts`, so the path must be copied out before this function returns.
  return found != nullptr ? found->pw_dir : "";
}

}  // namespace

const Config& DefaultConfig() {
  p2p::BucketCounters();

  static const Config config = {
      .DataDir = DefaultDataDir(),
      .P2P = {.MaxPeers = 50, .ListenAddr = ":30303", .NAT = nat::Any()},
      .HTTPPort = DefaultHTTPPort,
      .HTTPVirtualHosts = {"localhost"},
      .HTTPModules = {"net", "web3"},
      .HTTPTimeouts = rpc::DefaultHTTPTimeouts,
      .AuthAddr = "localhost",
      .AuthPort = DefaultAuthPort,
      .AuthVirtualHosts = DefaultAuthVhosts(),
      .WSPort = DefaultWSPort,
      .WSModules = {"net", "web3"},
      .GraphQLVirtualHosts = {"localhost"},
      .BatchRequestLimit = 1000,
      .BatchResponseMaxSize = 25'000'000,
  };
  return config;
}

Path DefaultDataDir(const Environment& environment) {
  const Path home = HomeDir(environment);
  // An empty home stays empty; appending to it would give a path relative to the working
  // directory.
  return home.empty() ? home : (home / "Library" / "Ethereum").lexically_normal();
}

}  // namespace cv::node
