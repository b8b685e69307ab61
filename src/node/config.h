#pragma once

#include "base/environment.h"
#include "base/file.h"
#include "net/rpc/http_timeouts.h"
#include "node/p2p/config.h"

namespace cv::node {

inline constexpr int DefaultHTTPPort = 8545;
inline constexpr int DefaultWSPort = 8546;
inline constexpr int DefaultAuthPort = 8551;

inline std::vector<std::string> DefaultAuthVhosts() { return {"localhost"}; }

/// The settings of a node. Start from `DefaultConfig()`.
struct Config {
  std::string Name;
  std::string UserIdent;
  std::string Version;
  Path DataDir;
  p2p::Config P2P;

  Path KeyStoreDir;
  std::string ExternalSigner;
  bool UseLightweightKDF = false;
  bool InsecureUnlockAllowed = false;
  bool NoUSB = false;
  bool USB = false;
  Path SmartCardDaemonPath;

  Path IPCPath;

  std::string HTTPHost;
  int HTTPPort = 0;
  std::vector<std::string> HTTPCors;
  std::vector<std::string> HTTPVirtualHosts;
  std::vector<std::string> HTTPModules;
  rpc::HTTPTimeouts HTTPTimeouts;
  std::string HTTPPathPrefix;

  std::string AuthAddr;
  int AuthPort = 0;
  std::vector<std::string> AuthVirtualHosts;

  std::string WSHost;
  int WSPort = 0;
  std::string WSPathPrefix;
  std::vector<std::string> WSOrigins;
  std::vector<std::string> WSModules;
  bool WSExposeAll = false;

  std::vector<std::string> GraphQLCors;
  std::vector<std::string> GraphQLVirtualHosts;

  std::optional<log::Logger> Logger;
  bool OldExenResourceWarning = false;
  bool AllowUnprotectedTxs = false;
  int BatchRequestLimit = 0;
  int BatchResponseMaxSize = 0;
  std::string JWTSecret;
  bool EnablePersonal = false;
  std::string DBEngine;
};

/// Built by the first call, which also registers the networking metrics.
const Config& DefaultConfig();

/// "Library/Ethereum" in the home directory, or empty if the user has none.
Path DefaultDataDir(const Environment& environment = SystemEnvironment);

/// The names that older versions kept in the data directory itself, each with whether finding it
/// there deserves a warning.
inline constexpr std::pair<std::string_view, bool> kIsOldExenResource[] = {
    {"chaindata", true},           {"nodes", true}, {"nodekey", true}, {"static-nodes.json", false},
    {"trusted-nodes.json", false},
};

/// The error numbers by which systems say that another process has locked the data directory.
inline constexpr int kDatadirInUseErrnos[] = {11, 32, 35};

}  // namespace cv::node
