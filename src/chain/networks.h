#pragma once

#include <map>

#include "base/hash.h"
#include "chain/config.h"

// The built-in configurations. Each call gives a copy that the caller may change.
namespace cv::chain {

inline constexpr Hash MainnetGenesisHash =
    HexToHash("0xd4e56740f876aef8c010b86a40d5f56745a118d0906a34e69aec8c0db1cb8fa3");
inline constexpr Hash HoleskyGenesisHash =
    HexToHash("0xb5f7f912443c940f21fd611f12828d75b534364ed9e95ca4e307729a4661bde4");
inline constexpr Hash SepoliaGenesisHash =
    HexToHash("0x25a5cc106eea7138acab33231d7160d69cb777ee0c2c553fcddf5138993e6dd9");

BigInt MainnetTerminalTotalDifficulty();

ChainConfig MainnetChainConfig();
ChainConfig HoleskyChainConfig();
ChainConfig SepoliaChainConfig();

/// Development chains that begin with every block-numbered upgrade of their consensus engine.
ChainConfig AllEthashProtocolChanges();
ChainConfig AllCliqueProtocolChanges();

/// A chain that begins with all of Ethereum's upgrades from before the merge, but the DAO fork.
ChainConfig PreMergeChainConfig(const BigInt& chain_id);

/// The same, merged from its first block.
ChainConfig MergedChainConfig(const BigInt& chain_id);

ChainConfig TestChainConfig();
Rules TestRules();

/// A rollup that reaches Ostrel at block 5.
ChainConfig CorvaneTestConfig();

/// The names of networks by their chain id in decimal. The registry adds its chains before other
/// threads run.
std::map<std::string, std::string>& NetworkNames();

}  // namespace cv::chain
