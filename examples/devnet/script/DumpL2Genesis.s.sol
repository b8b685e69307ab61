// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {DeployConfig, L2Genesis} from "./L2Genesis.s.sol";

/// The deploy config of an intent as `init` writes it.
contract DefaultDeployConfig is DeployConfig {
    bool public constant fundDevAccounts = false;
    address public constant proxyAdminOwner = address(0);
    address public constant baseFeeVaultRecipient = address(0);
    uint256 public constant baseFeeVaultMinimumWithdrawalAmount = 10 ether;
    uint8 public constant baseFeeVaultWithdrawalNetwork = 1;
    address public constant l1FeeVaultRecipient = address(0);
    uint256 public constant l1FeeVaultMinimumWithdrawalAmount = 10 ether;
    uint8 public constant l1FeeVaultWithdrawalNetwork = 1;
    address public constant sequencerFeeVaultRecipient = address(0);
    uint256 public constant sequencerFeeVaultMinimumWithdrawalAmount = 10 ether;
    uint8 public constant sequencerFeeVaultWithdrawalNetwork = 1;
    bool public constant enableGovernance = true;
    string public constant governanceTokenName = "Corvane";
    string public constant governanceTokenSymbol = "CV";
    address public constant governanceTokenOwner = address(0);
    uint32 public constant basefeeScalar = 1368;
    uint32 public constant blobbasefeeScalar = 810949;
}

/// Runs the L2 genesis under plain `forge script`, which the tests and benchmarks compare with.
contract DumpL2Genesis is L2Genesis {
    function run(string calldata path) external {
        vm.etch(address(config), type(DefaultDeployConfig).runtimeCode);
        runWithEnv();
        vm.etch(address(config), "");
        vm.dumpState(path);
    }
}
