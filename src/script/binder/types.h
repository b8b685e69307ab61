#pragma once

#include "codec/abi/entries.h"

// How C++ types show themselves to scripts.
namespace cv::script {

/// An integer that scripts see as an int256, where a `BigInt` or a `U256` is a uint256.
struct ABIInt256 : BigInt {
  ABIInt256() = default;
  explicit ABIInt256(BigInt value) : BigInt(std::move(value)) {}

  void MarshalJSON(json::Writer& writer) const;
};

/// The name of a type in signatures. Types that have none are refused at compile time.
template <class T>
std::string SolidityType() {
  if constexpr (Nullable<T>) {
    return SolidityType<TargetOf<T>>();
  } else if constexpr (kIsInstance<T, Formed>) {
    return SolidityType<decltype(T::Value)>();
  } else if constexpr (std::is_enum_v<T>) {
    return SolidityType<std::underlying_type_t<T>>();
  } else if constexpr (std::same_as<T, bool>) {
    return "bool";
  } else if constexpr (Integer<T> || std::same_as<T, std::string>) {
    return TypeName<T>();
  } else if constexpr (std::same_as<T, ABIInt256>) {
    return "int256";
  } else if constexpr (std::same_as<T, BigInt> || std::same_as<T, U256>) {
    return "uint256";
  } else if constexpr (std::same_as<T, Address>) {
    return "address";
  } else if constexpr (std::same_as<T, Bytes>) {
    return "bytes";
  } else if constexpr (std::convertible_to<T&, ByteSpan>) {
    static_assert(T().size() <= abi::kWordSize, "byte array too large");
    return "bytes" + std::to_string(T().size());
  } else if constexpr (Sequence<T>) {
    return SolidityType<typename T::value_type>() + "[]";
  } else {
    static_assert(kIsArray<T>, "structs are not supported, nor is any other unlisted type");
    return fmt::format("{}[{}]", SolidityType<typename T::value_type>(), std::tuple_size_v<T>);
  }
}

/// The type that holds the value of a parameter, which may be a reference or a view.
template <class Param, class T = std::remove_cvref_t<Param>>
using Stored = std::conditional_t<std::convertible_to<T, std::string_view>, std::string,
                                  std::conditional_t<std::same_as<T, ByteView>, Bytes, T>>;

/// Unnamed arguments of the given types, whose names the program itself supplies.
abi::Arguments MakeArguments(std::span<const std::string> types);

template <class... Ts>
const abi::Arguments& ArgumentsOf() {
  static const abi::Arguments arguments =
      MakeArguments(std::array<std::string, sizeof...(Ts)>{SolidityType<Stored<Ts>>()...});
  return arguments;
}

/// Decodes the arguments or the results of a call. Data after them is ignored.
Result<abi::Values> DecodeValues(const abi::Arguments& arguments, ByteView data);

/// The same, stored into one place each.
Status DecodeInto(std::span<const abi::Place> out, const abi::Arguments& arguments, ByteView data);

template <class... Ts>
Status DecodeInto(std::tuple<Ts...>& out, ByteView data) {
  return DecodeInto(abi::PartsOf(out), ArgumentsOf<Ts...>(), data);
}

/// Encodes values as the Solidity types of their C++ types.
template <class... Ts>
Result<Bytes> EncodeValues(const Ts&... values) {
  return ArgumentsOf<Ts...>().Pack(values...);
}

}  // namespace cv::script
