#pragma once

#include "base/hash.h"
#include "codec/abi/arguments.h"

// The entries of a contract's description: functions, events and custom errors.
namespace cv::abi {

inline constexpr size_t kSelectorSize = 4;
using Selector = std::array<uint8_t, kSelectorSize>;

/// "transfer(address,uint256)"
std::string Signature(std::string_view name, const Arguments& inputs);

/// The first bytes of a signature's Keccak-256.
Selector SelectorOf(std::string_view signature);

enum class FunctionType { Constructor, Fallback, Receive, Function };

struct Method {
  std::string Name;     ///< Unique in its ABI: the second "transfer" is "transfer0".
  std::string RawName;  ///< As the description writes it.
  FunctionType Type = FunctionType::Constructor;
  std::string StateMutability;
  bool Constant = false;
  bool Payable = false;
  Arguments Inputs;
  Arguments Outputs;

  // Both are empty unless the type is `Function`.
  std::string Sig;
  Bytes ID;

  bool IsConstant() const;
  bool IsPayable() const { return Payable || StateMutability == "payable"; }

  /// "function transfer(address to, uint256 amount) returns(bool)"
  std::string String() const;
};

Method NewMethod(std::string name, std::string raw_name, FunctionType type, std::string mutability,
                 bool is_constant, bool is_payable, Arguments inputs, Arguments outputs);

struct Event {
  std::string Name;
  std::string RawName;
  bool Anonymous = false;
  Arguments Inputs;
  std::string Sig;
  Hash ID;

  /// "event Transfer(address indexed from, address indexed to, uint256 value)"
  std::string String() const;
};

/// Unnamed inputs are named "arg0", "arg1" and so on, by position.
Event NewEvent(std::string name, std::string raw_name, bool anonymous, Arguments inputs);

/// A custom error that a contract may revert with.
struct ContractError {
  std::string Name;
  Arguments Inputs;
  std::string Sig;
  Hash ID;

  /// Decodes revert data, which begins with the error's selector.
  Result<Values> Unpack(ByteView data) const;

  /// "error Unauthorized(address caller)"
  std::string String() const;
};

/// Unnamed inputs are named as in `NewEvent`.
ContractError NewError(std::string name, Arguments inputs);

}  // namespace cv::abi
