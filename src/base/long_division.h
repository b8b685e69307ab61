#pragma once

#include "base/u256.h"

namespace cv {

/// Replaces `number`, least significant word first, by its quotient, and gives the remainder. The
/// divisor is not zero. Defined for 4, 5 and 8 words.
///
/// At these sizes GMP spends more on getting ready than this does in all.
template <size_t N>
U256 LongDivide(std::span<uint64_t, N> number, const U256& divisor);

}  // namespace cv
