#pragma once

#include "base/address.h"

// Code for the tests to run, and the accounts that they run it at.
namespace cv::evm {

/// Code from its text. A word is an instruction's name, a number (decimal or "0x" hex) that is
/// pushed with the shortest PUSH1 to PUSH32, or "#" and hex digits that stand as they are.
Bytes Assemble(std::string_view text);

inline Address AddressOf(uint64_t number) { return BigToAddress(number); }

inline const Address kSender = AddressOf(0xaa);
inline const Address kMain = AddressOf(0xbb);
inline const Address kOther = AddressOf(0xcc);

inline constexpr uint64_t kPlentyOfGas = 10'000'000;
inline constexpr uint64_t kScriptGas = INT64_MAX;

}  // namespace cv::evm
