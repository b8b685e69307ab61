// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Initializable, Owned} from "./Bases.sol";

uint160 constant PREDEPLOY_NAMESPACE = uint160(0x4200000000000000000000000000000000000000);
uint160 constant PREDEPLOY_COUNT = 2048;

address constant MESSENGER = address(PREDEPLOY_NAMESPACE + 0x07);
address constant GAS_PRICE_ORACLE = address(PREDEPLOY_NAMESPACE + 0x0f);
address constant STANDARD_BRIDGE = address(PREDEPLOY_NAMESPACE + 0x10);
address constant SEQUENCER_FEE_VAULT = address(PREDEPLOY_NAMESPACE + 0x11);
address constant ERC721_BRIDGE = address(PREDEPLOY_NAMESPACE + 0x14);
address constant PROXY_ADMIN = address(PREDEPLOY_NAMESPACE + 0x18);
address constant BASE_FEE_VAULT = address(PREDEPLOY_NAMESPACE + 0x19);
address constant L1_FEE_VAULT = address(PREDEPLOY_NAMESPACE + 0x1a);
address constant GOVERNANCE_TOKEN = address(PREDEPLOY_NAMESPACE + 0x42);

contract GasPriceOracle is Initializable {
    uint32 public baseFeeScalar;
    uint32 public blobBaseFeeScalar;

    function initialize(uint32 base, uint32 blob) external initializer {
        baseFeeScalar = base;
        blobBaseFeeScalar = blob;
    }
}

/// Collects fees until they are worth withdrawing.
contract FeeVault is Initializable {
    address public recipient;
    uint256 public minWithdrawalAmount;
    /// 0 for L1, 1 for this chain.
    uint8 public withdrawalNetwork;

    function initialize(address to, uint256 minimum, uint8 network) external initializer {
        recipient = to;
        minWithdrawalAmount = minimum;
        withdrawalNetwork = network;
    }
}

contract GovernanceToken is Initializable, Owned {
    string public name;
    string public symbol;

    function initialize(address firstOwner, string calldata tokenName, string calldata tokenSymbol)
        external
        initializer
    {
        owner = firstOwner;
        name = tokenName;
        symbol = tokenSymbol;
    }
}
