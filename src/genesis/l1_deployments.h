#pragma once

#include <functional>

#include "base/address.h"
#include "base/record.h"

namespace cv::genesis {

struct DeployConfig;

/// The addresses of a chain's contracts on L1. A contract's name is that of its field.
struct L1Deployments {
  Address AddressManager;
  Address DisputeGameFactory;
  Address DisputeGameFactoryProxy;
  Address L1CrossDomainMessenger;
  Address L1CrossDomainMessengerProxy;
  Address L1ERC721Bridge;
  Address L1ERC721BridgeProxy;
  Address L1StandardBridge;
  Address L1StandardBridgeProxy;
  Address L2OutputOracle;
  Address L2OutputOracleProxy;
  Address CorvaneMintableERC20Factory;
  Address CorvaneMintableERC20FactoryProxy;
  Address CorvanePortal;
  Address CorvanePortalProxy;
  Address ProxyAdmin;
  Address SystemConfig;
  Address SystemConfigProxy;
  Address ProtocolVersions;
  Address ProtocolVersionsProxy;
  Address DataAvailabilityChallenge;
  Address DataAvailabilityChallengeProxy;

  /// Visits every contract in order, even one whose address is zero.
  void ForEach(const std::function<void(std::string_view name, const Address&)>& visit) const;

  /// The first contract at `address`; empty if there is none.
  std::string_view GetName(const Address& address) const;

  /// Names the first contract that a chain of this config needs and that has no address.
  Status Check(const DeployConfig& config) const;

  L1Deployments Copy() const { return *this; }

  bool operator==(const L1Deployments&) const = default;
};

CV_RECORD(L1Deployments, CV_FIELD(AddressManager), CV_FIELD(DisputeGameFactory),
          CV_FIELD(DisputeGameFactoryProxy), CV_FIELD(L1CrossDomainMessenger),
          CV_FIELD(L1CrossDomainMessengerProxy), CV_FIELD(L1ERC721Bridge),
          CV_FIELD(L1ERC721BridgeProxy), CV_FIELD(L1StandardBridge),
          CV_FIELD(L1StandardBridgeProxy), CV_FIELD(L2OutputOracle), CV_FIELD(L2OutputOracleProxy),
          CV_FIELD(CorvaneMintableERC20Factory), CV_FIELD(CorvaneMintableERC20FactoryProxy),
          CV_FIELD(CorvanePortal), CV_FIELD(CorvanePortalProxy), CV_FIELD(ProxyAdmin),
          CV_FIELD(SystemConfig), CV_FIELD(SystemConfigProxy), CV_FIELD(ProtocolVersions),
          CV_FIELD(ProtocolVersionsProxy), CV_FIELD(DataAvailabilityChallenge),
          CV_FIELD(DataAvailabilityChallengeProxy));

}  // namespace cv::genesis
