/*
 * Implements the BLS12-381 precompiled contracts and the prices of multiplication, with one
 * template for both groups. Each operation checks the input's length before it slices and decodes,
 * then encodes its result. Mul is a MultiExp of one term, so both share their checks.
 */
#include "evm/precompiles/builtins.h"

namespace cv::evm::precompiles {
namespace {

using bls12381::G1;
using bls12381::G2;

/// What each of 1, 2, ... terms costs, in thousandths of a single multiplication.
constexpr std::array<uint16_t, 128> kMultiExpDiscounts = {
    1200, 888, 764, 641, 594, 547, 500, 453, 438, 423, 408, 394, 379, 364, 349, 334, 330, 326, 322,
    318,  314, 310, 306, 302, 298, 294, 289, 285, 281, 277, 273, 269, 268, 266, 265, 263, 262, 260,
    259,  257, 256, 254, 253, 251, 250, 248, 247, 245, 244, 242, 241, 239, 238, 236, 235, 233, 232,
    231,  229, 228, 226, 225, 223, 222, 221, 220, 219, 219, 218, 217, 216, 216, 215, 214, 213, 213,
    212,  211, 211, 210, 209, 208, 208, 207, 206, 205, 205, 204, 203, 202, 202, 201, 200, 199, 199,
    198,  197, 196, 196, 195, 194, 193, 193, 192, 191, 191, 190, 189, 188, 188, 187, 186, 185, 185,
    184,  183, 182, 182, 181, 180, 179, 179, 178, 177, 176, 176, 175, 174};

/// A point and its scalar.
template <class Point>
constexpr size_t kTermSize = Point::kEncodedSize + kWordSize;

// Zero is a multiple of any size, so the empty input needs its own test to be refused.
bool IsListOf(size_t record_size, ByteView input) {
  return !input.empty() && input.size() % record_size == 0;
}

}  // namespace

template <class Point>
Outcome Bls12381<Point>::Add(ByteView input) {
  if (input.size() != 2 * Point::kEncodedSize) {
    return ErrInvalidInputLength;
  }
  // Addition is defined on the whole curve, so the points are not checked for the subgroup, unlike
  // in MultiExp and the pairing.
  const Point a = CV_TRY(Point::Decode(input.first(Point::kEncodedSize)));
  const Point b = CV_TRY(Point::Decode(input.last(Point::kEncodedSize)));
  return (a + b).Encode();
}

template <class Point>
Outcome Bls12381<Point>::Mul(ByteView input) {
  return input.size() == kTermSize<Point> ? MultiExp(input) : ErrInvalidInputLength;
}

template <class Point>
Outcome Bls12381<Point>::MultiExp(ByteView input) {
  if (!IsListOf(kTermSize<Point>, input)) {
    return ErrInvalidInputLength;
  }

  std::vector<std::pair<Point, U256>> terms;
  for (; !input.empty(); input = input.subspan(kTermSize<Point>)) {
    const Point point = CV_TRY(Point::Decode(input.first(Point::kEncodedSize)));
    CV_TRY(point.CheckSubgroup());
    // Reducing the scalar leaves the product unchanged only for points in the subgroup, so the
    // check above must come first.
    terms.emplace_back(point, U256::Load(&input[Point::kEncodedSize]) % bls12381::kOrder);
  }
  return Point::MultiExp(terms).Encode();
}

template <class Point>
Outcome Bls12381<Point>::Map(ByteView input) {
  // The input is a single field element, as long as one of a point's two coordinates.
  if (input.size() != Point::kEncodedSize / 2) {
    return ErrInvalidInputLength;
  }
  return CV_TRY(Point::Map(input)).Encode();
}

template <class Point>
uint64_t Bls12381<Point>::MulGas(ByteView /*input*/) {
  return std::same_as<Point, G1> ? 12000 : 45000;
}

template <class Point>
uint64_t Bls12381<Point>::MultiExpGas(ByteView input) {
  const size_t terms = input.size() / kTermSize<Point>;
  // Zero terms use the first row, which keeps the index in range, and cost nothing. More than 128
  // use the last row. Two terms in G1 cost 2 * 12000 * 888 / 1000 = 21312.
  const size_t row = std::clamp<size_t>(terms, 1, kMultiExpDiscounts.size()) - 1;
  return terms * MulGas(input) * kMultiExpDiscounts[row] / 1000;
}

// The template's bodies are in this file alone, so both groups must be instantiated here.
template struct Bls12381<G1>;
template struct Bls12381<G2>;

Outcome Bls12381Pairing(ByteView input) {
  if (!IsListOf(kBls12381PairSize, input)) {
    return ErrInvalidInputLength;
  }

  std::vector<std::pair<G1, G2>> pairs;
  for (; !input.empty(); input = input.subspan(kBls12381PairSize)) {
    const G1 p = CV_TRY(G1::Decode(input.first(G1::kEncodedSize)));
    const G2 q = CV_TRY(G2::Decode(input.subspan(G1::kEncodedSize, G2::kEncodedSize)));
    // The pairing is defined only on the subgroups, so both points must pass before they join the
    // list.
    CV_TRY(p.CheckSubgroup());
    CV_TRY(q.CheckSubgroup());
    pairs.emplace_back(p, q);
  }
  // A product that is not one is still a success, and the output word tells the answer.
  return EncodeWord(bls12381::PairingCheck(pairs));
}

}  // namespace cv::evm::precompiles
