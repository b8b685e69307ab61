#pragma once

#include <span>
#include <utility>

#include "crypto/bn254/curve.h"

namespace cv::bn254 {

/// Whether the product of the optimal ate pairings e(P, Q) is one, as it is for no pairs.
bool PairingCheck(std::span<const std::pair<G1, G2>> pairs);

}  // namespace cv::bn254
