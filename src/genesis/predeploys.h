/*
 * Gives the addresses of the contracts that an L2 chain starts with, and the record that describes
 * each. The rollup's own contracts are numbered within one reserved range, from which
 * NamespaceAddr computes an address, while widely used contracts have fixed addresses outside it.
 * The constants are usable at compile time, and the two tables look up the same records by name or
 * by address.
 */
#pragma once

#include <map>

#include "base/hash.h"
#include "chain/params.h"

namespace cv::genesis {
// Declaring the type is enough here, as Enabled only takes a reference to it. Code that calls its
// members needs the full definition.
struct L2InitializationConfig;
}

/// The contracts that every L2 chain starts with.
namespace cv::predeploys {

/// The number of addresses that are reserved for the rollup's own contracts.
inline constexpr uint16_t kNamespaceSize = 2048;

/// One of those addresses, which begin at 0x4200000000000000000000000000000000000000.
constexpr Address NamespaceAddr(uint16_t index) {
  Address address;
  address[0] = 0x42;
  // The index fills the last two bytes, high byte first: 0x0123 ends the address in 01 23. The
  // last index in the range, 2047, ends it in 07 ff.
  address[AddressLength - 2] = static_cast<uint8_t>(index >> 8);
  address[AddressLength - 1] = static_cast<uint8_t>(index);
  return address;
}

// An index fixes a contract's address, so changing one moves the contract. Unused numbers such as
// 0x01 are still addresses of the namespace, and CheckPredeploys in the L2 genesis code requires
// an account at them.
inline constexpr Address LegacyMessagePasserAddr = NamespaceAddr(0x00);
inline constexpr Address DeployerWhitelistAddr = NamespaceAddr(0x02);
inline constexpr Address WETHAddr = NamespaceAddr(0x06);
inline constexpr Address L2CrossDomainMessengerAddr = NamespaceAddr(0x07);
inline constexpr Address GasPriceOracleAddr = NamespaceAddr(0x0f);
inline constexpr Address L2StandardBridgeAddr = NamespaceAddr(0x10);
// NewL2Genesis also makes this the coinbase of the genesis block.
inline constexpr Address SequencerFeeVaultAddr = NamespaceAddr(0x11);
inline constexpr Address CorvaneMintableERC20FactoryAddr = NamespaceAddr(0x12);
inline constexpr Address L1BlockNumberAddr = NamespaceAddr(0x13);
inline constexpr Address L2ERC721BridgeAddr = NamespaceAddr(0x14);
inline constexpr Address L1BlockAddr = NamespaceAddr(0x15);
inline constexpr Address L2ToL1MessagePasserAddr = NamespaceAddr(0x16);
inline constexpr Address CorvaneMintableERC721FactoryAddr = NamespaceAddr(0x17);
inline constexpr Address ProxyAdminAddr = NamespaceAddr(0x18);
inline constexpr Address BaseFeeVaultAddr = NamespaceAddr(0x19);
inline constexpr Address L1FeeVaultAddr = NamespaceAddr(0x1a);
inline constexpr Address SchemaRegistryAddr = NamespaceAddr(0x20);
inline constexpr Address EASAddr = NamespaceAddr(0x21);
inline constexpr Address CrossL2InboxAddr = NamespaceAddr(0x22);
inline constexpr Address L2toL2CrossDomainMessengerAddr = NamespaceAddr(0x23);
inline constexpr Address TessaranWETHAddr = NamespaceAddr(0x24);
inline constexpr Address ETHLiquidityAddr = NamespaceAddr(0x25);
inline constexpr Address TessaranTokenBridgeAddr = NamespaceAddr(0x28);
// CheckPredeploys lets this address be absent when governance is off.
inline constexpr Address GovernanceTokenAddr = NamespaceAddr(0x42);

// Widely used contracts, at the addresses that they have on every chain.
inline constexpr Address Create2DeployerAddr =
    HexToAddress("0x13b0D85CcB8bf860b6b79AF3029fCA081AE9beF2");
inline constexpr Address MultiCall3Addr =
    HexToAddress("0xcA11bde05977b3631167028862bE2a173976CA11");
inline constexpr Address Safe_v130Addr = HexToAddress("0x69f4D1788e39c87893C980c06EdF4b7f686e2938");
inline constexpr Address SafeL2_v130Addr =
    HexToAddress("0xfb1bffC9d739B8D520DaF37dF666da4C687191EA");
inline constexpr Address MultiSendCallOnly_v130Addr =
    HexToAddress("0xA1dabEF33b3B82c7814B6D82A79e50F4AC44102B");
inline constexpr Address SafeSingletonFactoryAddr =
    HexToAddress("0x914d7Fec6aaC8cd542e72Bca78B30650d45643d7");
inline constexpr Address DeterministicDeploymentProxyAddr =
    HexToAddress("0x4e59b44847b379578588920cA78FbF26c0B4956C");
inline constexpr Address MultiSend_v130Addr =
    HexToAddress("0x998739BFdAAdde7C933B942a68053933098f9EDa");
// Lies outside the namespace, so the loop over the namespace doesn't reach it. CheckPermit2 looks
// at it separately, because its code contains a chain id.
inline constexpr Address Permit2Addr = HexToAddress("0x000000000022D473030F116dDEE9F6B43aC78BA3");
inline constexpr Address SenderCreator_v060Addr =
    HexToAddress("0x7fc98430eaedbb6070b35b39d798725049088348");
inline constexpr Address EntryPoint_v060Addr =
    HexToAddress("0x5FF137D4b0FDCD49DcA30c7CF57E578a026d2789");
inline constexpr Address SenderCreator_v070Addr =
    HexToAddress("0xEFC2c1444eBCC4Db75e7613d20C6a62fF67A167C");
inline constexpr Address EntryPoint_v070Addr =
    HexToAddress("0x0000000071727De22E5E9d8BAf0edAc6f37da032");

// Not in the tables below.
inline constexpr Address LegacyERC20ETHAddr =
    HexToAddress("0xDeadDeAddeAddEAddeadDEaDDEAdDeaDDeAD0000");
// Taken from the chain's parameters, so that the contract in a genesis is at the address that the
// chain code uses.
inline constexpr Address EIP4788ContractAddr = chain::BeaconRootsAddress;
// The account that sends the deploying transaction. The L1 developer genesis gives it nonce 1, as
// if that transaction had been sent.
inline constexpr Address EIP4788ContractDeployer =
    HexToAddress("0x0B799C86a49DEeb90402691F1041aa3AF2d3C875");
inline constexpr Hash EIP4788ContractCodeHash =
    HexToHash("0xf57acd40259872606d76197ef052f3d35588dadf919ee1f0e3cb9b62d3f4b02c");

// A function and not a constant like its neighbours, and the caller gets bytes of its own to move
// into an account.
inline Bytes EIP4788ContractCode() { return chain::BeaconRootsCode(); }

// An aggregate whose later fields have defaults, so the table can leave them out. Test Enabled for
// null before calling it, since most records leave it unset.
struct Predeploy {
  // Qualified because the field has the same name as its type and hides it inside the struct.
  cv::Address Address;
  // Within the namespace this holds for WETH and the governance token. It also holds for all the
  // table's contracts outside the namespace.
  bool ProxyDisabled = false;  ///< The contract itself is at the address, not a proxy.

  /// Whether a chain has the contract; null for one that every chain has.
  bool (*Enabled)(const genesis::L2InitializationConfig&) = nullptr;
};

/// By name.
const std::map<std::string_view, Predeploy>& Predeploys();

/// The same records by address.
const std::map<Address, const Predeploy*>& PredeploysByAddress();

}  // namespace cv::predeploys
