#pragma once

#include <functional>

#include "script/binder/types.h"

namespace cv::script {

/// Takes a record and the call data after the selector, and gives the return data.
using CallHandler = std::function<Result<Bytes>(void* record, ByteView data)>;

/// An `Operation` of a record of any type.
struct AnyOperation {
  std::string Name;
  abi::Arguments Inputs;
  CallHandler Handler;
};

namespace internal {

template <class T>
Result<Bytes> EncodeResults(const T& results) {
  if constexpr (std::same_as<T, Status>) {
    return results ? Result<Bytes>(Bytes()) : results.error();
  } else if constexpr (kIsInstance<T, Result>) {
    return EncodeResults(CV_TRY(results));
  } else if constexpr (kIsInstance<T, std::tuple>) {
    const auto encode = [](const auto&... each) { return EncodeValues(each...); };
    return CV_TRY(std::apply(encode, results), "failed to encode return data");
  } else {
    return EncodeResults(std::tie(results));
  }
}

/// Takes the signature apart, so that all functions which share one share their compiled handler.
template <class Record, class... Params, class Function>
AnyOperation BindFunction(std::string_view name, Function function) {
  const auto handler = [function](void* record, ByteView data) -> Result<Bytes> {
    std::tuple<Stored<Params>...> arguments;
    CV_TRY(DecodeInto(arguments, data));

    const auto call = [&](auto&... each) {
      return std::invoke(function, *static_cast<Record*>(record), std::move(each)...);
    };
    if constexpr (std::is_void_v<std::invoke_result_t<Function, Record&, Params...>>) {
      std::apply(call, arguments);
      return Bytes();
    } else {
      return EncodeResults(std::apply(call, arguments));
    }
  };
  return {std::string(name), ArgumentsOf<Stored<Params>...>(), handler};
}

template <class Record, class R, class Self, class... Params>
AnyOperation Bind(std::string_view name, R (*function)(Self&, Params...)) {
  return BindFunction<Record, Params...>(name, function);
}

template <class Record, class R, class Self, class... Params>
AnyOperation Bind(std::string_view name, std::function<R(Self&, Params...)> function) {
  return BindFunction<Record, Params...>(name, std::move(function));
}

template <class Record, class R, class Self, class... Params>
AnyOperation Bind(std::string_view name, R (Self::*function)(Params...)) {
  return BindFunction<Record, Params...>(name, function);
}

template <class Record, class R, class Self, class... Params>
AnyOperation Bind(std::string_view name, R (Self::*function)(Params...) const) {
  return BindFunction<Record, Params...>(name, function);
}

template <class Record, class Lambda>
  requires requires { &Lambda::operator(); }
AnyOperation Bind(std::string_view name, Lambda lambda) {
  if constexpr (requires { +lambda; }) {
    return Bind<Record>(name, +lambda);
  } else {
    return Bind<Record>(name, std::function(std::move(lambda)));
  }
}

}  // namespace internal

/// A function that scripts may call on a record. A record lists its own in a static member:
///
///     static std::vector<Operation<Counter>> Operations() {
///       return {
///           {"Reset", &Counter::Reset},
///           {"Add_1003e2d2", [](Counter& counter, U256 amount) { counter.Sum += amount; }},
///       };
///     }
///
/// The ABI name is the name with its first letter in lower case, up to a last underscore, after
/// which an overload states its selector. The signature follows from the parameters' types.
template <class Record>
struct Operation : AnyOperation {
  /// `function` is a member function, or takes the record first. It gives nothing, a value or a
  /// `std::tuple` of values, or a `Result` of one of these.
  template <class Function>
  Operation(std::string_view name, Function function)
      : AnyOperation(internal::Bind<Record>(name, std::move(function))) {}

  /// An operation without results whose parameters are known only at run time.
  Operation(std::string name, const abi::Arguments& inputs,
            void (Record::*function)(std::span<const abi::Value>) const)
      : AnyOperation{std::move(name), inputs, [=](void* record, ByteView data) -> Result<Bytes> {
                       const abi::Values values = CV_TRY(DecodeValues(inputs, data));
                       (static_cast<Record*>(record)->*function)(values);
                       return Bytes();
                     }} {}
};

}  // namespace cv::script
