// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {Proxy} from "../src/Proxy.sol";
import {ProxyAdmin} from "../src/ProxyAdmin.sol";
import {ProtocolVersions, TessaranConfig} from "../src/Tessaran.sol";
import {Output, Script} from "./Script.sol";

interface DeployTessaranInput {
    function tessaranProxyAdminOwner() external view returns (address);
    function protocolVersionsOwner() external view returns (address);
    function guardian() external view returns (address);
    function paused() external view returns (bool);
    function requiredProtocolVersion() external view returns (bytes32);
    function recommendedProtocolVersion() external view returns (bytes32);
}

/// Deploys the contracts that all chains of a federation share.
contract DeployTessaran is Script {
    struct Deployment {
        ProxyAdmin admin;
        address configImpl;
        address configProxy;
        address versionsImpl;
        address versionsProxy;
    }

    function run(DeployTessaranInput input, Output output) external {
        Deployment memory made = deploy(input);
        report(output, "tessaranProxyAdmin", address(made.admin));
        report(output, "tessaranConfigImpl", made.configImpl);
        report(output, "tessaranConfigProxy", made.configProxy);
        report(output, "protocolVersionsImpl", made.versionsImpl);
        report(output, "protocolVersionsProxy", made.versionsProxy);
    }

    /// The implementations come first, and then the admin and the proxies that run them.
    function deploy(DeployTessaranInput input) private broadcast returns (Deployment memory made) {
        made.configImpl = address(new TessaranConfig());
        made.versionsImpl = address(new ProtocolVersions());
        made.admin = new ProxyAdmin(msg.sender);

        made.configProxy = address(new Proxy(address(made.admin)));
        bytes memory setup = abi.encodeCall(TessaranConfig.initialize, (input.guardian(), input.paused()));
        made.admin.upgradeAndCall(made.configProxy, made.configImpl, setup);

        made.versionsProxy = address(new Proxy(address(made.admin)));
        setup = abi.encodeCall(
            ProtocolVersions.initialize,
            (input.protocolVersionsOwner(), input.requiredProtocolVersion(), input.recommendedProtocolVersion())
        );
        made.admin.upgradeAndCall(made.versionsProxy, made.versionsImpl, setup);

        made.admin.transferOwnership(input.tessaranProxyAdminOwner());
    }
}
