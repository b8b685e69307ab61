// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

// What the constructor of each `Delayed` does beyond the example's: burns gas for each block of the chain.
uint256 constant BURNT_GAS = 0;
bool constant CHAIN_BOUND = false;
bool constant FREE_BLOCK = false;
bool constant FREE_GAS = false;
uint256 constant CODE_SIZE = 0;
uint256 constant GAS_PER_BLOCK = 100_000;
bool constant BASE_FEE_PAID = false;
uint256 constant MOST_GAS_PRICE = 0;
