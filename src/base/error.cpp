#include "base/error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "base/text.h"

namespace cv {

struct Error::Node {
  std::string Text;
  std::vector<Error> Causes;
  std::any Detail;
};

Error::Error(std::string text, std::vector<Error> causes, std::any detail)
    : node_(std::make_shared<Node>(Node{std::move(text), std::move(causes), std::move(detail)})) {}

std::string_view Error::String() const { return node_ ? node_->Text : fixed_->String(); }

bool Error::Is(const FixedError& fixed) const {
  if (!node_) {
    return *this == fixed;
  }
  return std::ranges::any_of(node_->Causes, [&](const Error& cause) { return cause.Is(fixed); });
}

const std::any* Error::FindDetail(const std::type_info& type) const {
  if (!node_) {
    return nullptr;
  }
  if (node_->Detail.type() == type) {
    return &node_->Detail;
  }
  for (const Error& cause : node_->Causes) {
    if (const std::any* detail = cause.FindDetail(type)) {
      return detail;
    }
  }
  return nullptr;
}

Error Error::Wrap(std::string_view context) const { return Errorf("{}: {}", context, *this); }

Error JoinErrors(std::vector<Error> errors, JoinForm form) {
  std::string text;
  if (form == JoinForm::kLines) {
    text = fmt::format("{}", fmt::join(errors, "\n"));
  } else if (form == JoinForm::kBracketed) {
    text = fmt::format("[{}]", fmt::join(errors, " "));
  } else {
    const std::string_view noun = errors.size() == 1 ? "error" : "errors";
    text = fmt::format("{} {} occurred:\n", errors.size(), noun);
    for (const Error& error : errors) {
      text += fmt::format("\t* {}\n", error);
    }
    text += "\n";
  }
  return Error(std::move(text), std::move(errors));
}

Error SystemError(std::string_view operation, int code) {
  const std::string reason = LowerFirst(std::generic_category().message(code));
  return Error(fmt::format("{}: {}", operation, reason), {}, Errno{code});
}

void Panic(std::string_view message) {
  std::fprintf(stderr, "panic: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace cv
