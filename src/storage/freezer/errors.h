#pragma once

#include "base/result.h"

namespace cv::storage {

inline constexpr FixedError ErrClosed{"closed"};
inline constexpr FixedError ErrOutOfBounds{"out of bounds"};
inline constexpr FixedError ErrOutOrderInsertion{"the append operation is out-order"};
inline constexpr FixedError ErrReadOnly{"read only"};
inline constexpr FixedError ErrUnknownTable{"unknown table"};
inline constexpr FixedError ErrSymlinkDatadir{"symbolic link datadir is not supported"};
inline constexpr FixedError ErrTruncationBelowTail{"truncation below tail"};
inline constexpr FixedError ErrTruncationAboveHead{"truncation above head"};

/// Gathers the failures of steps that are all attempted.
class Failures {
 public:
  void Note(const Status& status) {
    if (!status) {
      errors_.push_back(status.error());
    }
  }

  Status First() const { return errors_.empty() ? Status() : errors_.front(); }

  /// One error that lists them in brackets.
  Status All() const {
    return errors_.empty() ? Status() : JoinErrors(errors_, JoinForm::kBracketed);
  }

 private:
  std::vector<Error> errors_;
};

}  // namespace cv::storage
