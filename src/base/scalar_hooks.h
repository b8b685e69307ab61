#pragma once

#include <variant>

#include "base/address.h"
#include "base/hash.h"
#include "base/traits.h"

// How addresses and hashes cross into database drivers, GraphQL servers and property tests.
namespace cv {

/// A loosely typed value, as such systems hand them over.
using ForeignValue = std::variant<std::nullptr_t, bool, int64_t, double, std::string, Bytes>;

inline std::string ForeignTypeName(const ForeignValue& value) {
  constexpr const char* kNames[] = {"<nil>", "bool", "int64", "float64", "string", "[]byte"};
  return kNames[value.index()];
}

template <class T>
concept AddressOrHash = std::same_as<T, Address> || std::same_as<T, Hash>;

/// Reads a database column, which must hold exactly the value's bytes.
template <AddressOrHash T>
Result<T> Scan(const ForeignValue& column) {
  const auto* bytes = std::get_if<Bytes>(&column);
  if (bytes == nullptr) {
    return Errorf("can't scan {} into {}", ForeignTypeName(column), TypeName<T>());
  }
  if (bytes->size() != T::size()) {
    return Errorf("can't scan []byte of len {} into {}, want {}", bytes->size(), TypeName<T>(),
                  T::size());
  }
  return BytesTo<T>(*bytes);
}

ForeignValue ColumnValue(const AddressOrHash auto& value) { return CopyBytes(value); }

template <AddressOrHash T>
bool ImplementsGraphQLType(std::string_view name) {
  return name == (std::same_as<T, Address> ? "Address" : "Bytes32");
}

template <AddressOrHash T>
Result<T> UnmarshalGraphQL(const ForeignValue& input) {
  if (const auto* text = std::get_if<std::string>(&input)) {
    return T::UnmarshalText(*text);
  }
  return Errorf("unexpected type {} for {}", ForeignTypeName(input), TypeName<T>());
}

/// `hash` with a random number of its last bytes replaced by random ones.
Hash Generate(Hash hash, std::invocable auto& random) {
  const size_t last_kept = random() % Hash::size();
  for (size_t i = Hash::size() - 1; i > last_kept; --i) {
    hash[i] = static_cast<uint8_t>(random());
  }
  return hash;
}

}  // namespace cv
