#pragma once

#include <utility>

namespace cv {

/// Runs an action on every way out of a scope: `const Defer restore([&] { depth_ = depth; });`.
template <class Action>
class [[nodiscard]] Defer {
 public:
  explicit Defer(Action action) : action_(std::move(action)) {}
  Defer(const Defer&) = delete;
  Defer& operator=(const Defer&) = delete;
  ~Defer() { action_(); }

 private:
  Action action_;
};

}  // namespace cv
