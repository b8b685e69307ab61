#pragma once

#include "codec/rlp/shapes.h"
#include "codec/rlp/stream.h"

namespace cv::rlp {

inline constexpr FixedError ErrMoreThanOneValue{"rlp: input contains more than one value"};

/// The detail of the error for an item that doesn't fit its target.
struct DecodeError {
  std::string Message;
  std::string Type;
  std::string Path;  ///< From the outermost value inwards, such as "(Block).Uncles[2].Time".

  std::string String() const;
};

namespace internal {

/// Names a type only when an error needs it.
using TypeNamer = std::string();

Error Mismatch(std::string_view message, TypeNamer* type);

/// Turns the stream's complaints about an item's form into a `DecodeError`.
Error Translate(const Error& error, TypeNamer* type);

/// Puts `step` in front of the path of a `DecodeError`.
Error Within(std::string_view step, const Error& error);

/// Begins a non-empty path with the outermost type.
Error Rooted(const Error& error, TypeNamer* type);

Status DecodeFixedString(Stream& stream, ByteSpan out, TypeNamer* type);

/// Consumes the next item if it is the empty one that stands for an absent value.
Result<bool> DecodeNil(Stream& stream, Kind nil_kind, TypeNamer* type);

template <unsigned Marks = 0, class T>
Status DecodeValue(Stream& stream, T& out);

template <class T, class Read>
Status Assign(T& out, Result<Read> read) {
  if (!read) {
    return Translate(read.error(), TypeName<T>);
  }
  if constexpr (std::same_as<T, std::string>) {
    out = AsText(*read);
  } else {
    out = static_cast<T>(*std::move(read));
  }
  return {};
}

/// Runs `read_items` between the beginning and the end of a list.
template <class T>
Status InList(Stream& stream, const auto& read_items) {
  if (const Result<uint64_t> entered = stream.List(); !entered) {
    return Translate(entered.error(), TypeName<T>);
  }
  CV_TRY(read_items());
  const Status left = stream.ListEnd();
  return left ? left : Translate(left.error(), TypeName<T>);
}

template <class T>
Status DecodeElements(Stream& stream, T& out) {
  if constexpr (Sequence<T>) {
    out.clear();
  }
  for (size_t i = 0; Sequence<T> || i < out.size(); ++i) {
    typename T::value_type element{};
    if (const Status status = DecodeValue(stream, element); !status) {
      if (status.error() != EOL) {
        return Within(fmt::format("[{}]", i), status.error());
      }
      return Sequence<T> ? Status() : Mismatch("input list has too few elements", TypeName<T>);
    }
    if constexpr (Sequence<T>) {
      out.push_back(std::move(element));
    } else {
      out[i] = std::move(element);
    }
  }
  return {};
}

template <class T, class F>
Status DecodeField(Stream& stream, T& record, const F& field) {
  const Status status = DecodeValue<F::kMarks&(kAnyNilMark | kRLPTail)>(stream, F::Of(record));
  if (status) {
    return {};
  }
  if (status.error() != EOL) {
    return Within(fmt::format(".{}", field.Name), status.error());
  }
  if constexpr (F::Has(kRLPOptional)) {
    F::Of(record) = typename F::Type();
    return {};
  }
  return Mismatch("too few elements", TypeName<T>);
}

}  // namespace internal

/// Reads a record by its description, whether or not the type has a `DecodeRLP`.
template <Described T>
Status DecodeFields(Stream& stream, T& record) {
  static_assert(CheckMarks<T>());

  return internal::InList<T>(stream, [&] {
    Status status;
    ForEachField<T>([&]<class F>(const F& field) {
      if constexpr (!F::Has(kNoRLP)) {
        if (status) {
          status = internal::DecodeField(stream, record, field);
        }
      }
    });
    return status;
  });
}

template <unsigned Marks, class T>
Status internal::DecodeValue(Stream& stream, T& out) {
  if constexpr (requires { out.DecodeRLP(stream); }) {
    return out.DecodeRLP(stream);
  } else if constexpr (Nullable<T>) {
    using Target = TargetOf<T>;
    if constexpr ((Marks & kAnyNilMark) != 0 && !WideInteger<Target>) {
      out.reset();
      if (CV_TRY(DecodeNil(stream, NilKind<Target>(Marks), TypeName<T>))) {
        return {};
      }
    }
    Target target{};
    CV_TRY(DecodeValue(stream, target));
    SetTarget(out, std::move(target));
    return {};
  } else if constexpr (std::same_as<T, RawValue>) {
    out.Encoded = CV_TRY(stream.Raw());
    return {};
  } else if constexpr (std::same_as<T, Item>) {
    return CV_TRY(stream.Kind()).Kind == Kind::List
               ? DecodeValue(stream, out.Value.template emplace<std::vector<Item>>())
               : DecodeValue(stream, out.Value.template emplace<Bytes>());
  } else if constexpr (std::same_as<T, BigInt>) {
    return Assign(out, stream.BigInt());
  } else if constexpr (std::same_as<T, U256>) {
    return Assign(out, stream.ReadUint256());
  } else if constexpr (std::same_as<T, bool>) {
    return Assign(out, stream.Bool());
  } else if constexpr (std::unsigned_integral<T>) {
    return Assign(out, stream.Uint<T>());
  } else if constexpr (std::is_enum_v<T>) {
    return Assign(out, stream.Uint<std::underlying_type_t<T>>());
  } else if constexpr (std::same_as<T, Bytes> || std::same_as<T, std::string>) {
    return Assign(out, stream.Bytes());
  } else if constexpr (FixedString<T>) {
    return DecodeFixedString(stream, out, TypeName<T>);
  } else if constexpr ((Marks & kRLPTail) != 0) {
    return DecodeElements(stream, out);
  } else if constexpr (Sequence<T> || kIsArray<T>) {
    return InList<T>(stream, [&] { return DecodeElements(stream, out); });
  } else {
    static_assert(Described<T>, "rlp: type is not RLP-serializable");
    return DecodeFields(stream, out);
  }
}

/// Reads the next item over `out`, which a failure may leave partly filled. A type takes over with
/// a member `Status DecodeRLP(rlp::Stream&)`.
template <class T>
Status DecodeInto(Stream& stream, T& out) {
  const Status status = internal::DecodeValue(stream, out);
  return status ? status : internal::Rooted(status.error(), TypeName<T>);
}

template <class T>
Result<T> Decode(Stream& stream) {
  T value{};
  CV_TRY(DecodeInto(stream, value));
  return value;
}

/// Reads input that holds exactly one item.
template <class T>
Result<T> DecodeBytes(ByteView input) {
  Stream stream(input);
  Result<T> value = Decode<T>(stream);
  if (value && !stream.AtEnd()) {
    return ErrMoreThanOneValue;
  }
  return value;
}

}  // namespace cv::rlp
