#pragma once

#include <vector>

#include "base/result.h"

namespace cv {

/// Gathers the failures of steps that are all attempted, to report them together.
class Failures {
 public:
  void Note(const Status& status) {
    if (!status) {
      errors_.push_back(status.error());
    }
  }

  Status First() const { return errors_.empty() ? Status() : errors_.front(); }

  /// One error that joins them in `form`; success if there are none.
  Status All(JoinForm form = JoinForm::kLines) const {
    return errors_.empty() ? Status() : JoinErrors(errors_, form);
  }

 private:
  std::vector<Error> errors_;
};

}  // namespace cv
