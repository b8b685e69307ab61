#pragma once

#include <optional>

#include "base/fixed_bytes.h"
#include "base/u256_literal.h"

namespace cv::secp256k1 {

/// An affine point; (0, 0) stands for the point at infinity.
struct Point {
  U256 X;
  U256 Y;

  bool operator==(const Point&) const = default;
};

/// 0x04, then X and Y.
struct UncompressedPoint : FixedBytes<65> {};

/// 0x02 or 0x03 by the parity of Y, then X.
struct CompressedPoint : FixedBytes<33> {};

/// The curve y² = x³ + B over the field of P, with a generator of order N.
struct CurveParams {
  U256 P = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFC2F_u256;
  U256 N = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141_u256;
  U256 B = 7;
  U256 Gx = 0x79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798_u256;
  U256 Gy = 0x483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8_u256;
  size_t BitSize = 256;
};

/// The group operations of secp256k1.
struct BitCurve {
  static constexpr CurveParams Params() { return {}; }

  static bool IsOnCurve(const Point& point);

  // These two take variable time: they are not for secrets.
  static Point Add(const Point& a, const Point& b);
  static Point Double(const Point& point);

  /// Multiplies in constant time. Absent for a point off the curve, and for a big-endian scalar
  /// that is zero, not below N, or longer than 32 bytes.
  static std::optional<Point> ScalarMult(const Point& point, ByteView scalar);
  static std::optional<Point> ScalarBaseMult(ByteView scalar);

  // Neither tests the point against the curve.
  static UncompressedPoint Marshal(const Point& point);
  static std::optional<Point> Unmarshal(ByteView data);
};

}  // namespace cv::secp256k1
