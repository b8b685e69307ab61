#pragma once

#include <vector>

#include "crypto/banderwagon/inner_product.h"

// One proof of fixed size for any number of entries of any number of committed vectors. A vector
// is read as the values of a polynomial at 0 to 255.
namespace cv::banderwagon {

/// The claim that the vector behind a commitment has these entries.
struct Opening {
  Point Commitment;
  std::vector<Term> Entries;
};

struct Multiproof {
  Point Quotient;  ///< Commits to a sum of quotients, which is a polynomial if all claims hold.
  InnerProductProof Evaluation;
};

/// `vectors` holds the whole vector of each opening.
Multiproof ProveOpenings(std::span<const Opening> openings, std::span<const Vector> vectors);

bool VerifyOpenings(std::span<const Opening> openings, const Multiproof& proof);

}  // namespace cv::banderwagon
