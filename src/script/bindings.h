#pragma once

#include <functional>

#include "base/text.h"
#include "evm/outcome.h"
#include "script/binder/types.h"

namespace cv::script {

inline constexpr FixedError ErrABICheck{"failed ABI check"};

/// Calls one contract with the given call data.
using CallBackendFn = std::function<evm::Outcome(ByteView)>;

/// Whether the contract has a function of this signature.
using ABICheck = std::function<bool(std::string_view signature)>;

namespace internal {

/// The selector of the function that a field stands for, once it has passed `check`, if any.
Result<abi::Selector> CheckedSelector(std::string_view field, const abi::Arguments& inputs,
                                      const ABICheck& check);

/// The return data of a call, or its failure with the reason of a revert spelt out.
Result<Bytes> CallContract(const CallBackendFn& backend, const abi::Selector& selector,
                           const Result<Bytes>& arguments);

template <class T>
Result<T> DecodeOutputs(ByteView data) {
  if constexpr (std::is_void_v<T>) {
    return {};
  } else if constexpr (kIsInstance<T, std::tuple>) {
    T outputs;
    CV_TRY(DecodeInto(outputs, data), "failed to convert output to return values");
    return outputs;
  } else {
    return std::get<0>(CV_TRY(DecodeOutputs<std::tuple<T>>(data)));
  }
}

template <class R, class... Params>
Status HydrateField(std::function<Result<R>(Params...)>& function, std::string_view name,
                    const CallBackendFn& backend, const ABICheck& check) {
  if (function) {
    return Errorf("cannot hydrate bindings func, field {} is already set", Quote(name));
  }
  const abi::Selector selector = CV_TRY(CheckedSelector(name, ArgumentsOf<Params...>(), check),
                                        "cannot hydrate bindings field {}", Quote(name));

  function = [backend, selector](Params... arguments) -> Result<R> {
    return DecodeOutputs<R>(CV_TRY(CallContract(backend, selector, EncodeValues(arguments...))));
  };
  return {};
}

template <Described B>
Status Hydrate(B& bindings, const CallBackendFn& backend, const ABICheck& check) {
  const auto hydrate = [&]<class Row>(const Row& row) -> Status {
    if constexpr ((Row::kMarks & kNoGetter) != 0) {
      return {};
    } else if constexpr (!std::derived_from<Row, FieldNames>) {
      using Base = typename Row::Record;
      CV_TRY(Hydrate<Base>(bindings, backend, check),
             "failed to hydrate bindings of embedded field {}", Quote(TypeName<Base>()));
    } else if constexpr (kIsInstance<typename Row::Type, std::function>) {
      return HydrateField(Row::Of(bindings), row.Name, backend, check);
    }
    return {};
  };

  Status status;
  DescribeRecord(std::type_identity<B>(),
                 [&](const auto&... rows) { (void)((status = hydrate(rows)).has_value() && ...); });
  return status;
}

}  // namespace internal

/// Makes a record whose functions call a contract:
///
///     struct Token {
///       std::function<Result<U256>(Address)> BalanceOf;  // balanceOf(address)
///     };
///     CV_RECORD(Token, CV_FIELD(BalanceOf));
///
/// Each gives a `Result` of nothing, of a value or of a `std::tuple`. Other fields, and those
/// marked `NoGetter`, are left alone.
template <Described B>
Result<B> MakeBindings(const CallBackendFn& backend, const ABICheck& check = {}) {
  B bindings{};
  CV_TRY(internal::Hydrate(bindings, backend, check));
  return bindings;
}

}  // namespace cv::script
