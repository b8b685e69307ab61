/*
 * Does secp256k1 arithmetic on affine points. Sums and doublings are worked out with GMP integers
 * in `SumAlongLine`, while products go to libsecp256k1, with scalars held in `Secret` buffers. The
 * point (0, 0), which is not on the curve, stands for infinity.
 */
#include "crypto/secp256k1/curve.h"

#include <secp256k1_ecdh.h>

#include "crypto/secp256k1/library.h"
#include "crypto/secret.h"

namespace cv::secp256k1 {
namespace {

constexpr uint8_t kUncompressedTag = 0x04;

// Callers pass negative and oversized intermediates; the remainder must lie in 0 to P - 1 to fit.
U256 Reduce(const BigInt& value) { return value.Mod(BigInt(BitCurve::Params().P)).WrapToU256(); }

/// The sum of two points on a line of the slope `rise / run`; infinity if the line is vertical.
Point SumAlongLine(const Point& a, const Point& b, const BigInt& rise, const BigInt& run) {
  BigInt inverse;
  // As P is prime, only a run of zero modulo P has no inverse, as for two opposite points.
  if (mpz_invert(inverse.Native(), run.Native(), BigInt(BitCurve::Params().P).Native()) == 0) {
    return {};
  }

  const BigInt slope = rise * inverse;
  const U256 x = Reduce(slope * slope - BigInt(a.X) - BigInt(b.X));
  return {x, Reduce(slope * (BigInt(a.X) - BigInt(x)) - BigInt(a.Y))};
}

/// Stands in for the hash of a key exchange, so that the exchange gives the product itself.
int CopyCoordinates(uint8_t* out, const uint8_t* x, const uint8_t* y, void* /*unused*/) {
  // The inner copy runs first and returns `out + 32`, so y lands right behind x.
  std::copy_n(y, kScalarSize, std::copy_n(x, kScalarSize, out));
  return 1;
}

Point LoadPoint(const uint8_t* in) { return {U256::Load(in), U256::Load(in + kScalarSize)}; }

}  // namespace

bool BitCurve::IsOnCurve(const Point& point) {
  const BigInt x(point.X);
  const BigInt y(point.Y);
  return Reduce(y * y) == Reduce(x * x * x + BigInt(Params().B));
}

Point BitCurve::Add(const Point& a, const Point& b) {
  if (a == Point() || b == Point()) {
    return a == Point() ? b : a;
  }
  // Equal points have no rise and no run, which `SumAlongLine` would take for a vertical line.
  if (a == b) {
    return Double(a);
  }
  return SumAlongLine(a, b, BigInt(b.Y) - BigInt(a.Y), BigInt(b.X) - BigInt(a.X));
}

Point BitCurve::Double(const Point& point) {
  const BigInt x(point.X);
  // The tangent's slope is 3x²/2y, since the curve y² = x³ + B has no linear term.
  return SumAlongLine(point, point, 3 * x * x, 2 * BigInt(point.Y));
}

std::optional<Point> BitCurve::ScalarMult(const Point& point, ByteView scalar) {
  const std::optional<secp256k1_pubkey> base = ParsePubkey(Marshal(point));
  if (!base || scalar.size() > kScalarSize) {
    return std::nullopt;
  }

  const crypto::Secret<kScalarSize> padded(scalar);
  crypto::Secret<2 * kScalarSize> product;
  // The library refuses a scalar that is zero or not below N, so the result is then absent, not
  // infinity.
  if (!secp256k1_ecdh(SharedContext(), product.Span().data(), &*base, padded.View().data(),
                      CopyCoordinates, nullptr)) {
    return std::nullopt;
  }
  return LoadPoint(product.View().data());
}

std::optional<Point> BitCurve::ScalarBaseMult(ByteView scalar) {
  if (scalar.size() > kScalarSize) {
    return std::nullopt;
  }

  const crypto::Secret<kScalarSize> padded(scalar);
  secp256k1_pubkey product;
  if (!secp256k1_ec_pubkey_create(SharedContext(), &product, padded.View().data())) {
    return std::nullopt;
  }
  return Unmarshal(Serialize<UncompressedPoint>(product));
}

UncompressedPoint BitCurve::Marshal(const Point& point) {
  UncompressedPoint data;
  data[0] = kUncompressedTag;
  point.X.Store(&data[1]);
  point.Y.Store(&data[1 + kScalarSize]);
  return data;
}

std::optional<Point> BitCurve::Unmarshal(ByteView data) {
  // The size is tested first, so that empty input is never indexed. Only the format is checked
  // here, not whether the point is on the curve.
  if (data.size() != UncompressedPoint::kSize || data[0] != kUncompressedTag) {
    return std::nullopt;
  }
  return LoadPoint(&data[1]);
}

}  // namespace cv::secp256k1
