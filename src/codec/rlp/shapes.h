#pragma once

#include <variant>

#include "base/fixed_bytes.h"
#include "base/record.h"
#include "base/traits.h"
#include "codec/rlp/raw.h"

// What the encoder and the decoder agree on about a type.
namespace cv::rlp {

/// An item of any shape: a string, or a list of items.
struct Item {
  std::variant<std::vector<Item>, Bytes> Value;

  bool operator==(const Item&) const = default;
};

template <class T>
concept FixedString =
    ByteArray<T> || (kIsArray<T> && std::same_as<typename T::value_type, uint8_t>);

template <class T>
concept WideInteger = std::same_as<T, BigInt> || std::same_as<T, U256>;

inline constexpr unsigned kAnyNilMark = kRLPNil | kRLPNilString | kRLPNilList;

/// The kind of empty item that stands for an absent `T` in a field with the given marks.
template <class T>
constexpr Kind NilKind(unsigned marks) {
  if (WideInteger<T> || (marks & kRLPNilString) != 0) {
    return Kind::String;
  }
  const bool is_string = std::unsigned_integral<T> || FixedString<T> || std::same_as<T, Bytes> ||
                         std::same_as<T, std::string>;
  return is_string && (marks & kRLPNilList) == 0 ? Kind::String : Kind::List;
}

/// Refuses, at compile time, a record whose RLP marks make no sense.
template <Described T>
consteval bool CheckMarks() {
  bool after_optional = false;
  bool after_tail = false;
  ForEachField<T>([&]<class F>(const F&) {
    static_assert(!F::Has(kAnyNilMark) || Nullable<typename F::Type>, "field is not a pointer");
    static_assert(!F::Has(kRLPTail) || Sequence<typename F::Type>, "field type is not slice");
    static_assert(!F::Has(kRLPTail) || !F::Has(kRLPOptional), "tail also has \"optional\" tag");

    if (after_tail) {
      Panic("rlp: tail must be on last field");
    }
    if (after_optional && !F::Has(kNoRLP | kRLPOptional | kRLPTail)) {
      Panic("rlp: field must be optional because a preceding field is optional");
    }
    after_tail = F::Has(kRLPTail);
    after_optional |= F::Has(kRLPOptional);
  });
  return true;
}

}  // namespace cv::rlp
