// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {AddressManager, MessengerProxy, MESSENGER_NAME} from "./AddressManager.sol";
import {Initializable} from "./Bases.sol";
import {MESSENGER, STANDARD_BRIDGE, ERC721_BRIDGE} from "./Predeploys.sol";
import {Proxy} from "./Proxy.sol";
import {ProxyAdmin} from "./ProxyAdmin.sol";
import {AnchorStateRegistry, Delayed, DisputeGame, Linked} from "./StandIns.sol";
import {TessaranConfig} from "./Tessaran.sol";
import {SystemConfig} from "./SystemConfig.sol";

/// Deploys the L1 contracts of a chain in one call, as proxies of one release's implementations.
contract CVContractsManager is Initializable {
    /// How long after what it builds on it may be initialised.
    uint256 private constant DEADLINE = 30;

    struct Roles {
        address cvChainProxyAdminOwner;
        address systemConfigOwner;
        address batcher;
        address unsafeBlockSigner;
        address proposer;
        address challenger;
    }

    struct DeployInput {
        Roles roles;
        uint32 basefeeScalar;
        uint32 blobBasefeeScalar;
        uint256 l2ChainId;
        bytes startingAnchorRoots;
        string saltMixer;
        uint64 gasLimit;
        uint32 disputeGameType;
        bytes32 disputeAbsolutePrestate;
        uint256 disputeMaxGameDepth;
        uint256 disputeSplitDepth;
        uint64 disputeClockExtension;
        uint64 disputeMaxClockDuration;
    }

    struct DeployOutput {
        address cvChainProxyAdmin;
        address addressManager;
        address l1ERC721BridgeProxy;
        address systemConfigProxy;
        address corvaneMintableERC20FactoryProxy;
        address l1StandardBridgeProxy;
        address l1CrossDomainMessengerProxy;
        address corvanePortalProxy;
        address disputeGameFactoryProxy;
        address anchorStateRegistryProxy;
        address anchorStateRegistryImpl;
        address faultDisputeGame;
        address permissionedDisputeGame;
        address delayedWETHPermissionedGameProxy;
        address delayedWETHPermissionlessGameProxy;
    }

    struct Implementation {
        address logic;
        bytes4 initializer;
    }

    struct NamedImplementation {
        string name;
        Implementation implementation;
    }

    event Deployed(uint256 indexed l2ChainId, address indexed deployer, bytes deployOutput);

    address public tessaranConfig;
    string public latestRelease;
    mapping(string release => mapping(string name => Implementation)) public implementations;

    function initialize(address config, string calldata release, NamedImplementation[] calldata list)
        external
        initializer
    {
        // The first implementation is delayed, and made in the stage that initialises this one.
        require(block.timestamp <= Delayed(list[0].implementation.logic).madeAt() + DEADLINE, "expired: the implementations took too long");
        require(block.timestamp <= TessaranConfig(config).initializedAt() + DEADLINE, "expired: too long after the federation was configured");
        tessaranConfig = config;
        latestRelease = release;
        for (uint256 i = 0; i < list.length; i++) {
            implementations[release][list[i].name] = list[i].implementation;
        }
    }

    /// The addresses follow from the chain id and the salt mixer, so one pair deploys only once.
    function deploy(DeployInput calldata input) external returns (DeployOutput memory out) {
        require(input.l2ChainId != 0, "invalid chain id");
        bytes32 salt = keccak256(abi.encode(input.l2ChainId, input.saltMixer));

        ProxyAdmin admin = new ProxyAdmin{salt: salt}(address(this));
        out.cvChainProxyAdmin = address(admin);
        deployCore(input, admin, salt, out);
        deployBridges(admin, salt, out);
        deployGames(input, admin, salt, out);

        admin.transferOwnership(input.roles.cvChainProxyAdminOwner);
        AddressManager(out.addressManager).transferOwnership(input.roles.cvChainProxyAdminOwner);
        emit Deployed(input.l2ChainId, msg.sender, abi.encode(out));
    }

    function deployCore(DeployInput calldata input, ProxyAdmin admin, bytes32 salt, DeployOutput memory out) private {
        SystemConfig.Settings memory settings = SystemConfig.Settings({
            batcher: input.roles.batcher,
            unsafeBlockSigner: input.roles.unsafeBlockSigner,
            basefeeScalar: input.basefeeScalar,
            blobBasefeeScalar: input.blobBasefeeScalar,
            gasLimit: input.gasLimit
        });
        out.systemConfigProxy = proxyOf(admin, "SystemConfig", abi.encode(input.roles.systemConfigOwner, settings));
        out.corvanePortalProxy = proxyOf(admin, "CorvanePortal", abi.encode(tessaranConfig));
        out.addressManager = address(new AddressManager{salt: salt}());
    }

    function deployBridges(ProxyAdmin admin, bytes32 salt, DeployOutput memory out) private {
        AddressManager manager = AddressManager(out.addressManager);
        manager.setAddress(MESSENGER_NAME, implementations[latestRelease]["L1CrossDomainMessenger"].logic);
        out.l1CrossDomainMessengerProxy = address(new MessengerProxy{salt: salt}(manager));
        Linked(out.l1CrossDomainMessengerProxy).initialize(MESSENGER);

        out.l1StandardBridgeProxy = proxyOf(admin, "L1StandardBridge", abi.encode(STANDARD_BRIDGE));
        out.l1ERC721BridgeProxy = proxyOf(admin, "L1ERC721Bridge", abi.encode(ERC721_BRIDGE));
        out.corvaneMintableERC20FactoryProxy =
            proxyOf(admin, "CorvaneMintableERC20Factory", abi.encode(out.l1StandardBridgeProxy));
    }

    function deployGames(DeployInput calldata input, ProxyAdmin admin, bytes32 salt, DeployOutput memory out) private {
        DisputeGame.Rules memory rules = DisputeGame.Rules({
            gameType: input.disputeGameType,
            absolutePrestate: input.disputeAbsolutePrestate,
            maxGameDepth: input.disputeMaxGameDepth,
            splitDepth: input.disputeSplitDepth,
            clockExtension: input.disputeClockExtension,
            maxClockDuration: input.disputeMaxClockDuration
        });
        out.permissionedDisputeGame =
            address(new DisputeGame{salt: salt}(rules, input.roles.proposer, input.roles.challenger));
        rules.gameType = 0;
        out.faultDisputeGame = address(new DisputeGame{salt: salt}(rules, address(0), address(0)));

        out.delayedWETHPermissionedGameProxy = proxyOf(admin, "DelayedWETH", abi.encode(out.permissionedDisputeGame));
        out.delayedWETHPermissionlessGameProxy = proxyOf(admin, "DelayedWETH", abi.encode(out.faultDisputeGame));

        out.anchorStateRegistryImpl = address(new AnchorStateRegistry{salt: salt}());
        Implementation memory registry =
            Implementation(out.anchorStateRegistryImpl, AnchorStateRegistry.initialize.selector);
        out.anchorStateRegistryProxy = proxyOf(admin, registry, input.startingAnchorRoots);
        out.disputeGameFactoryProxy = proxyOf(admin, "DisputeGameFactory", abi.encode(out.anchorStateRegistryProxy));
    }

    function proxyOf(ProxyAdmin admin, string memory name, bytes memory arguments) private returns (address) {
        return proxyOf(admin, implementations[latestRelease][name], arguments);
    }

    function proxyOf(ProxyAdmin admin, Implementation memory target, bytes memory arguments)
        private
        returns (address proxy)
    {
        proxy = address(new Proxy{salt: keccak256(abi.encode(target.logic, arguments))}(address(admin)));
        admin.upgradeAndCall(proxy, target.logic, bytes.concat(target.initializer, arguments));
    }
}
