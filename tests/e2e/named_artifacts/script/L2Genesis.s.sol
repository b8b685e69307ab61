// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import "../src/Predeploys.sol";
import {ADMIN_SLOT, IMPLEMENTATION_SLOT, Proxy} from "../src/Proxy.sol";
import {ProxyAdmin} from "../src/ProxyAdmin.sol";
import {Linked} from "../src/StandIns.sol";
import {Script} from "./Script.sol";

/// The getters of the deploy config that this script reads.
interface DeployConfig {
    function fundDevAccounts() external view returns (bool);
    function proxyAdminOwner() external view returns (address);
    function baseFeeVaultRecipient() external view returns (address);
    function baseFeeVaultMinimumWithdrawalAmount() external view returns (uint256);
    function baseFeeVaultWithdrawalNetwork() external view returns (uint8);
    function l1FeeVaultRecipient() external view returns (address);
    function l1FeeVaultMinimumWithdrawalAmount() external view returns (uint256);
    function l1FeeVaultWithdrawalNetwork() external view returns (uint8);
    function sequencerFeeVaultRecipient() external view returns (address);
    function sequencerFeeVaultMinimumWithdrawalAmount() external view returns (uint256);
    function sequencerFeeVaultWithdrawalNetwork() external view returns (uint8);
    function enableGovernance() external view returns (bool);
    function governanceTokenName() external view returns (string memory);
    function governanceTokenSymbol() external view returns (string memory);
    function governanceTokenOwner() external view returns (address);
    function basefeeScalar() external view returns (uint32);
    function blobbasefeeScalar() external view returns (uint32);
}

/// Lays out a chain's first state: whatever this script leaves behind is the genesis allocation.
contract L2Genesis is Script {
    DeployConfig internal constant config = DeployConfig(0x9568d36E291c2C4c34fa5593fcE73715abEf6F9c);

    /// A predeploy's implementation has the same last digits, in this range.
    uint160 private constant CODE_NAMESPACE = uint160(0x4300000000000000000000000000000000000000);

    string private constant DEV_MNEMONIC = "test test test test test test test test test test test junk";

    function runWithEnv() public {
        setProxies();
        setBridges();
        setFeeContracts();

        implement(PROXY_ADMIN, type(ProxyAdmin).runtimeCode);
        storeAddress(PROXY_ADMIN, 0, config.proxyAdminOwner());

        if (config.enableGovernance()) {
            vm.etch(GOVERNANCE_TOKEN, type(GovernanceToken).runtimeCode);
            GovernanceToken(GOVERNANCE_TOKEN).initialize(
                config.governanceTokenOwner(), config.governanceTokenName(), config.governanceTokenSymbol()
            );
        }
        if (config.fundDevAccounts()) {
            for (uint32 i = 0; i < 10; i++) {
                vm.deal(vm.addr(vm.deriveKey(DEV_MNEMONIC, i)), 10_000 ether);
            }
        }
    }

    /// Every predeploy but the governance token is a proxy, so that it can be put to use later.
    function setProxies() private {
        bytes memory code = vm.getDeployedCode("Proxy.sol:Proxy");
        for (uint160 i = 0; i < PREDEPLOY_COUNT; i++) {
            address predeploy = address(PREDEPLOY_NAMESPACE + i);
            if (predeploy != GOVERNANCE_TOKEN) {
                vm.etch(predeploy, code);
                storeAddress(predeploy, ADMIN_SLOT, PROXY_ADMIN);
            }
        }
    }

    function setBridges() private {
        link(MESSENGER, "L2GENESIS_L1CrossDomainMessengerProxy");
        link(STANDARD_BRIDGE, "L2GENESIS_L1StandardBridgeProxy");
        link(ERC721_BRIDGE, "L2GENESIS_L1ERC721BridgeProxy");
    }

    function setFeeContracts() private {
        implement(GAS_PRICE_ORACLE, type(GasPriceOracle).runtimeCode);
        GasPriceOracle(GAS_PRICE_ORACLE).initialize(config.basefeeScalar(), config.blobbasefeeScalar());

        vault(BASE_FEE_VAULT).initialize(
            config.baseFeeVaultRecipient(),
            config.baseFeeVaultMinimumWithdrawalAmount(),
            config.baseFeeVaultWithdrawalNetwork()
        );
        vault(L1_FEE_VAULT).initialize(
            config.l1FeeVaultRecipient(),
            config.l1FeeVaultMinimumWithdrawalAmount(),
            config.l1FeeVaultWithdrawalNetwork()
        );
        vault(SEQUENCER_FEE_VAULT).initialize(
            config.sequencerFeeVaultRecipient(),
            config.sequencerFeeVaultMinimumWithdrawalAmount(),
            config.sequencerFeeVaultWithdrawalNetwork()
        );
    }

    function link(address predeploy, string memory variable) private {
        implement(predeploy, type(Linked).runtimeCode);
        Linked(predeploy).initialize(vm.envAddress(variable));
    }

    function vault(address predeploy) private returns (FeeVault) {
        implement(predeploy, type(FeeVault).runtimeCode);
        return FeeVault(predeploy);
    }

    function implement(address predeploy, bytes memory code) private {
        address logic = address(uint160(predeploy) - PREDEPLOY_NAMESPACE + CODE_NAMESPACE);
        vm.etch(logic, code);
        storeAddress(predeploy, IMPLEMENTATION_SLOT, logic);
    }

    function storeAddress(address account, bytes32 slot, address value) private {
        // Forge would list a stored zero in its dump, where the tool leaves it out.
        if (value != address(0)) {
            vm.store(account, slot, bytes32(uint256(uint160(value))));
        }
    }
}
