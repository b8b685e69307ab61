#pragma once

#include <span>
#include <utility>

#include <blst.h>

#include "base/result.h"
#include "base/u256_literal.h"

/// The curve BLS12-381 in the encodings of EIP-2537.
namespace cv::bls12381 {

inline constexpr FixedError ErrInvalidFieldElementLength{"invalid field element length"};
inline constexpr FixedError ErrInvalidFieldElementTopBytes{"invalid field element top bytes"};
inline constexpr FixedError ErrFieldElementRange{"field element not below the modulus"};
inline constexpr FixedError ErrNotOnCurve{"invalid point: not on curve"};
inline constexpr FixedError ErrG1PointSubgroup{"g1 point is not on correct subgroup"};
inline constexpr FixedError ErrG2PointSubgroup{"g2 point is not on correct subgroup"};

/// The order of both subgroups.
inline constexpr U256 kOrder =
    0x73EDA753299D7D483339D80809A1D80553BDA402FFFE5BFEFFFFFFFF00000001_u256;

/// 16 zero bytes, then 48 big-endian ones.
inline constexpr size_t kFieldElementSize = 64;

/// A point of one of the two curves, but not always of its subgroup; infinity by default.
template <class Affine>
struct Point {
  /// x and y, each of one field element in G1 and of two in G2. All zero for infinity.
  static constexpr size_t kEncodedSize = sizeof(Affine) / sizeof(blst_fp) * kFieldElementSize;

  Affine Value{};

  static Result<Point> Decode(ByteView data);

  /// The point of the subgroup to which one encoded coordinate is mapped.
  static Result<Point> Map(ByteView coordinate);

  /// The sum of the products. The points must be in the subgroup.
  static Point MultiExp(std::span<const std::pair<Point, U256>> terms);

  Bytes Encode() const;
  Status CheckSubgroup() const;
  Point operator+(const Point& other) const;
};

using G1 = Point<blst_p1_affine>;
using G2 = Point<blst_p2_affine>;

/// Whether the product of the pairings is one. The points must be in their subgroups.
bool PairingCheck(std::span<const std::pair<G1, G2>> pairs);

}  // namespace cv::bls12381
