#pragma once

#include <array>
#include <span>

#include "crypto/banderwagon/point.h"

// Pedersen commitments to vectors of scalars. The basis and its tables are made on first use.
namespace cv::banderwagon {

inline constexpr size_t kWidth = 256;

using Vector = std::array<Scalar, kWidth>;

/// One entry of a vector.
struct Term {
  uint8_t Index = 0;
  Scalar Value;
};

/// `kWidth` points for the entries, and one more for proofs. Nobody knows a relation among them.
std::span<const Point, kWidth + 1> Basis();

/// The sum of each value times the basis point of its index. Being linear, it also turns the
/// changes to a vector into the change to its commitment.
Point Commit(std::span<const Term> terms);

/// Commits to the first entries of a vector.
Point CommitVector(std::span<const Scalar> values);

}  // namespace cv::banderwagon
