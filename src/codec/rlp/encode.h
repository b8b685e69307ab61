#pragma once

#include <tuple>

#include "codec/rlp/encoder_buffer.h"
#include "codec/rlp/shapes.h"

namespace cv::rlp {

inline constexpr FixedError ErrNegativeBigInt{"rlp: cannot encode negative big.Int"};

/// Appends any value. Records, tuples and sequences are lists. A type takes over with a member
/// `Status EncodeRLP(rlp::EncoderBuffer&) const`.
template <unsigned Marks = 0, class T>
Status Encode(EncoderBuffer& out, const T& value);

/// Appends a record by its description, whether or not the type has an `EncodeRLP`.
template <Described T>
Status EncodeFields(EncoderBuffer& out, const T& record) {
  static_assert(CheckMarks<T>());

  // Only a run of zero optional fields at the very end is left out.
  size_t seen = 0;
  size_t needed = 0;
  ForEachField<T>([&]<class F>(const F&) {
    ++seen;
    if constexpr (F::Has(kRLPOptional | kRLPTail)) {
      needed = IsZeroValue(F::Of(record)) ? needed : seen;
    } else if constexpr (!F::Has(kNoRLP)) {
      needed = seen;
    }
  });

  Status status;
  size_t index = 0;
  const size_t list = out.List();
  ForEachField<T>([&]<class F>(const F&) {
    if constexpr (!F::Has(kNoRLP)) {
      if (status && index < needed) {
        status = Encode<F::kMarks&(kAnyNilMark | kRLPTail)>(out, F::Of(record));
      }
    }
    ++index;
  });
  out.ListEnd(list);
  return status;
}

namespace internal {

Status EncodeElements(EncoderBuffer& out, const auto& elements) {
  if constexpr (kIsInstance<std::remove_cvref_t<decltype(elements)>, std::tuple>) {
    Status status;
    std::apply([&](const auto&... each) { (void)((status = Encode(out, each)) && ...); }, elements);
    return status;
  } else {
    for (const auto& element : elements) {
      CV_TRY(Encode(out, element));
    }
    return {};
  }
}

}  // namespace internal

template <unsigned Marks, class T>
Status Encode(EncoderBuffer& out, const T& value) {
  if constexpr (requires { value.EncodeRLP(out); }) {
    return value.EncodeRLP(out);
  } else if constexpr (Nullable<T>) {
    if (value) {
      return Encode(out, *value);
    }
    const uint8_t empty = NilKind<TargetOf<T>>(Marks) == Kind::List ? kListTag : kStringTag;
    out.Write({&empty, 1});
  } else if constexpr (std::same_as<T, RawValue>) {
    out.Write(value.Encoded);
  } else if constexpr (std::same_as<T, Item>) {
    return std::visit([&](const auto& content) { return Encode(out, content); }, value.Value);
  } else if constexpr (std::same_as<T, BigInt>) {
    if (value.Sign() < 0) {
      return ErrNegativeBigInt;
    }
    out.WriteBigInt(value);
  } else if constexpr (std::same_as<T, U256>) {
    out.WriteUint256(value);
  } else if constexpr (std::unsigned_integral<T>) {
    out.WriteUint64(value);
  } else if constexpr (std::is_enum_v<T>) {
    return Encode(out, static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    out.WriteString(value);
  } else if constexpr (std::convertible_to<const T&, ByteView>) {
    out.WriteBytes(value);
  } else if constexpr ((Marks & kRLPTail) != 0) {
    return internal::EncodeElements(out, value);
  } else if constexpr (std::ranges::contiguous_range<T> || kIsInstance<T, std::tuple>) {
    const size_t list = out.List();
    CV_TRY(internal::EncodeElements(out, value));
    out.ListEnd(list);
  } else {
    static_assert(Described<T>, "rlp: type is not RLP-serializable");
    return EncodeFields(out, value);
  }
  return {};
}

/// `EncodeToBytes(std::tie(a, b))` gives the list of `a` and `b`.
template <class T>
Result<Bytes> EncodeToBytes(const T& value) {
  EncoderBuffer buffer;
  CV_TRY(Encode(buffer, value));
  return buffer.ToBytes();
}

/// Writes nothing unless the whole value can be encoded.
template <class T>
Status Encode(std::ostream& out, const T& value) {
  EncoderBuffer buffer;
  CV_TRY(Encode(buffer, value));
  return buffer.Flush(out);
}

}  // namespace cv::rlp
