// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

// What the constructor of each `Delayed` does beyond the example's: refuses a block that charges a base fee, as the script host's does not.
uint256 constant BURNT_GAS = 0;
bool constant CHAIN_BOUND = false;
bool constant FREE_BLOCK = true;
bool constant FREE_GAS = false;
uint256 constant CODE_SIZE = 0;
uint256 constant GAS_PER_BLOCK = 0;
bool constant BASE_FEE_PAID = false;
uint256 constant MOST_GAS_PRICE = 0;
