#pragma once

#include "crypto/banderwagon/commitment.h"
#include "crypto/banderwagon/transcript.h"

namespace cv::banderwagon {

/// Shows the inner product of a committed vector with a public one, by halving both until one
/// entry is left.
struct InnerProductProof {
  /// The cross terms of one halving.
  struct Round {
    Point Left;
    Point Right;
  };

  std::array<Round, std::countr_zero(kWidth)> Rounds;
  Scalar Last;  ///< What is left of the committed vector.
};

Scalar InnerProduct(std::span<const Scalar> a, std::span<const Scalar> b);

/// `known` must follow from what is in the transcript already.
InnerProductProof ProveInnerProduct(Transcript& transcript, Vector committed, Vector known);

bool VerifyInnerProduct(Transcript& transcript, Point commitment, Vector known,
                        const Scalar& product, const InnerProductProof& proof);

}  // namespace cv::banderwagon
