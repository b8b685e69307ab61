#pragma once

#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "base/error.h"

namespace cv {

/// A value or the reason why there is none. Return either one as it is.
template <class T>
class [[nodiscard]] Result : public tl::expected<T, Error> {
  using Expected = tl::expected<T, Error>;

 public:
  using Expected::Expected;
  Result() = default;
  Result(Expected&& other) : Expected(std::move(other)) {}
  Result(Error error) : Expected(tl::unexpect, std::move(error)) {}
  Result(const FixedError& error) : Expected(tl::unexpect, error) {}

  /// Whether this is a failure with `fixed` in its chain.
  bool Is(const FixedError& fixed) const { return !this->has_value() && this->error().Is(fixed); }
};

/// The result of an operation that gives no value. `return {};` is success.
using Status = Result<void>;

/// For `map_error`: puts `context` in front of the error.
inline auto Wrap(std::string_view context) {
  return [context](const Error& error) { return error.Wrap(context); };
}

namespace internal {

template <class Outcome>
auto Unwrap(Outcome&& result) {
  if constexpr (!std::is_void_v<typename std::remove_cvref_t<Outcome>::value_type>) {
    return *std::forward<Outcome>(result);
  }
}

}  // namespace internal

/// The value of a result that cannot fail unless the program itself is broken.
template <class T>
T Must(Result<T> result) {
  if (!result) {
    Panic(result.error().String());
  }
  return internal::Unwrap(std::move(result));
}

}  // namespace cv

/// Gives the value of a `Result`, or returns its error from the calling function. Further
/// arguments are formatted, only on failure, into a context for the error:
///
///     const Bytes code = CV_TRY(ReadCode(hash), "failed to read code {}", hash);
#define CV_TRY(expression, ...)                                              \
  ({                                                                         \
    auto&& cv_outcome = (expression);                                        \
    if (!cv_outcome.has_value()) [[unlikely]] {                              \
      return cv_outcome.error() __VA_OPT__(.Wrap(fmt::format(__VA_ARGS__))); \
    }                                                                        \
    ::cv::internal::Unwrap(std::forward<decltype(cv_outcome)>(cv_outcome));  \
  })
