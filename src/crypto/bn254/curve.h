#pragma once

#include "base/fixed_bytes.h"
#include "crypto/bn254/fields.h"

namespace cv::bn254 {

inline constexpr FixedError ErrNotEnoughData{"bn256: not enough data"};
inline constexpr FixedError ErrCoordinateEqualsModulus{"bn256: coordinate equals modulus"};
inline constexpr FixedError ErrCoordinateExceedsModulus{"bn256: coordinate exceeds modulus"};
inline constexpr FixedError ErrMalformedPoint{"bn256: malformed point"};

/// An affine point of y² = x³ + b; (0, 0) stands for the point at infinity.
template <class Field>
struct Point {
  /// Big-endian coordinates; in Fp2, the coefficient of i comes first.
  static constexpr size_t kEncodedSize = 2 * sizeof(Field);

  Field X;
  Field Y;

  /// Reads the first `kEncodedSize` bytes, which must be a point of the group of order `kOrder`.
  static Result<Point> Unmarshal(ByteView data);

  bool IsInfinity() const { return X.IsZero() && Y.IsZero(); }
  Point operator-() const { return {X, -Y}; }
  bool operator==(const Point&) const = default;
};

/// On the curve itself, where b = 3.
using G1 = Point<Fp>;

/// On its sextic twist, where b = `TwistB()`.
using G2 = Point<Fp2>;

/// 3/ξ.
const Fp2& TwistB();

FixedBytes<G1::kEncodedSize> Marshal(const G1& point);

G1 Add(const G1& a, const G1& b);
G1 ScalarMult(const G1& point, const U256& scalar);

/// The p-th power map of the curve, carried over to the twist.
G2 Frobenius(const G2& point);

}  // namespace cv::bn254
