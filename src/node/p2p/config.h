/*
 * Plain settings for a peer-to-peer server, where a default-constructed value has its optional
 * settings unset, its counts zero and its switches off. The types declared ahead are held through
 * shared pointers, so their definitions aren't needed here.
 */
#pragma once

#include "base/log/logger.h"
#include "crypto/keys.h"
#include "node/nat/interface.h"
#include "node/netutil/netlist.h"

namespace cv::p2p {

// Whoever runs a peer-to-peer server defines these.
class Node;
class NodeDialer;
class Protocol;

using Nodes = std::vector<std::shared_ptr<const Node>>;

/// The settings of a node's peer-to-peer server.
struct Config {
  std::optional<crypto::PrivateKey> PrivateKey;
  int MaxPeers = 0;
  int MaxPendingPeers = 0;
  int DialRatio = 0;
  bool NoDiscovery = false;
  bool DiscoveryV4 = false;
  bool DiscoveryV5 = false;
  std::string Name;
  Nodes BootstrapNodes;
  Nodes BootstrapNodesV5;
  Nodes StaticNodes;
  Nodes TrustedNodes;
  // Unset is distinct from an empty list, which contains no address.
  std::optional<netutil::Netlist> NetRestrict;
  std::string NodeDatabase;
  std::vector<std::shared_ptr<const Protocol>> Protocols;
  std::string ListenAddr;
  std::string DiscAddr;
  nat::InterfacePtr NAT;
  std::shared_ptr<NodeDialer> Dialer;
  bool NoDial = false;
  bool EnableMsgEvents = false;
  std::optional<log::Logger> Logger;
  // A raw pointer, so copies of the config don't keep the clock alive.
  cv::Clock* Clock = nullptr;
};

}  // namespace cv::p2p
