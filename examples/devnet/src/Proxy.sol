// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

// The storage slots of EIP-1967.
bytes32 constant IMPLEMENTATION_SLOT = bytes32(uint256(keccak256("eip1967.proxy.implementation")) - 1);
bytes32 constant ADMIN_SLOT = bytes32(uint256(keccak256("eip1967.proxy.admin")) - 1);

/// Runs the present call with the code at `logic`, and ends it with that code's answer.
function forwardTo(address logic) {
    require(logic != address(0), "proxy has no implementation");
    assembly {
        calldatacopy(0, 0, calldatasize())
        let ok := delegatecall(gas(), logic, 0, calldatasize(), 0, 0)
        returndatacopy(0, 0, returndatasize())
        if iszero(ok) { revert(0, returndatasize()) }
        return(0, returndatasize())
    }
}

/// An EIP-1967 proxy.
contract Proxy {
    constructor(address admin) {
        store(ADMIN_SLOT, admin);
    }

    modifier onlyAdmin() {
        require(msg.sender == load(ADMIN_SLOT), "not the admin");
        _;
    }

    function changeAdmin(address admin) external onlyAdmin {
        store(ADMIN_SLOT, admin);
    }

    function upgradeToAndCall(address logic, bytes calldata data) external onlyAdmin {
        store(IMPLEMENTATION_SLOT, logic);
        (bool ok,) = logic.delegatecall(data);
        require(ok, "initializer failed");
    }

    fallback() external payable {
        forwardTo(load(IMPLEMENTATION_SLOT));
    }

    function load(bytes32 slot) private view returns (address value) {
        assembly {
            value := sload(slot)
        }
    }

    function store(bytes32 slot, address value) private {
        assembly {
            sstore(slot, value)
        }
    }
}
