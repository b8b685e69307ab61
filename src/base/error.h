#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"

namespace cv {

/// A kind of failure that callers test for by identity. Declare it `inline constexpr`.
class FixedError {
 public:
  constexpr explicit FixedError(std::string_view text) : text_(text) {}
  FixedError(const FixedError&) = delete;
  FixedError& operator=(const FixedError&) = delete;

  constexpr std::string_view String() const { return text_; }

 private:
  std::string_view text_;
};

inline constexpr FixedError ErrEOF{"EOF"};
inline constexpr FixedError ErrUnexpectedEOF{"unexpected EOF"};

/// An immutable failure: its whole text, the errors that caused it, and an optional typed detail.
/// Copies are cheap, and one made from a `FixedError` allocates nothing.
class [[nodiscard]] Error {
 public:
  Error(const FixedError& fixed) : fixed_(&fixed) {}
  explicit Error(std::string text, std::vector<Error> causes = {}, std::any detail = {});

  std::string_view String() const;

  /// Whether this error or any of its causes is `fixed`.
  bool Is(const FixedError& fixed) const;

  /// The outermost detail of the given type in the chain, or null.
  template <class Detail>
  const Detail* As() const {
    return std::any_cast<Detail>(FindDetail(typeid(Detail)));
  }

  /// "<context>: <this error>", with this error as the cause.
  Error Wrap(std::string_view context) const;

  /// Whether this error itself, not one of its causes, is `fixed`.
  bool operator==(const FixedError& fixed) const { return fixed_ == &fixed; }

 private:
  struct Node;

  const std::any* FindDetail(const std::type_info& type) const;

  const FixedError* fixed_ = nullptr;
  std::shared_ptr<const Node> node_;
};

/// Formats an error. Arguments that are errors become its causes; pass `error.String()` to show
/// one without making it a cause.
template <class... Args>
Error Errorf(fmt::format_string<const Args&...> text, const Args&... args) {
  std::vector<Error> causes;
  [[maybe_unused]] const auto collect = [&]<class Arg>(const Arg& arg) {
    if constexpr (std::is_same_v<Arg, Error> || std::is_same_v<Arg, FixedError>) {
      causes.emplace_back(arg);
    }
  };
  (collect(args), ...);
  return Error(fmt::format(text, args...), std::move(causes));
}

/// An error that carries `detail` for `As`, and reads as the detail does.
template <Stringer Detail>
Error ErrorFrom(Detail detail, std::vector<Error> causes = {}) {
  std::string text(detail.String());
  return Error(std::move(text), std::move(causes), std::move(detail));
}

/// How `JoinErrors` lays out the texts of the errors it joins.
enum class JoinForm {
  kLines,      ///< A line each.
  kCounted,    ///< "<n> errors occurred:", then a line "\t* <text>" each, and an empty line.
  kBracketed,  ///< "[<text> <text> ...]".
};

/// One error caused by all of `errors`, whose text is theirs.
Error JoinErrors(std::vector<Error> errors, JoinForm form = JoinForm::kLines);

/// The detail of a `SystemError`.
struct Errno {
  int Code = 0;
};

/// "<operation>: <what the system calls the code>", such as "open a.txt: permission denied".
Error SystemError(std::string_view operation, int code);

/// Ends the process. For broken invariants alone, never for input.
[[noreturn]] void Panic(std::string_view message);

}  // namespace cv
