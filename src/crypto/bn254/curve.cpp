#include "crypto/bn254/curve.h"

#include "crypto/bn254/jacobian.h"

namespace cv::bn254 {
namespace {

constexpr Fp kCurveB(3);

Status Read(const uint8_t* in, Fp& out) {
  const U256 value = U256::Load(in);
  if (value >= Fp::kModulus) {
    return value == Fp::kModulus ? ErrCoordinateEqualsModulus : ErrCoordinateExceedsModulus;
  }
  out = Fp(value);
  return {};
}

Status Read(const uint8_t* in, Fp2& out) {
  CV_TRY(Read(in, out.C1));
  return Read(in + sizeof(Fp), out.C0);
}

template <class Field>
bool IsOnCurve(const Point<Field>& point, const Field& b) {
  return point.Y.Square() == point.X.Square() * point.X + b;
}

bool IsInGroup(const G1& point) { return IsOnCurve(point, kCurveB); }

/// With ψ the Frobenius map, Q has the group's order exactly if
/// (u+1)·Q + ψ(u·Q) + ψ²(u·Q) = ψ³(2u·Q), which takes a quarter of the doublings that n·Q would.
bool IsInGroup(const G2& point) {
  if (!IsOnCurve(point, TwistB())) {
    return false;
  }

  Jacobian<Fp2> multiple;
  for (size_t bit = kU.BitLen(); bit-- > 0;) {
    multiple = crypto::TestBit(kU, bit) ? multiple.Double() + point : multiple.Double();
  }

  const G2 psi1 = Frobenius(multiple.Affine());
  const G2 psi2 = Frobenius(psi1);
  const G2 psi3 = Frobenius(psi2);
  return (multiple + point + psi1 + psi2 + -psi3 + -psi3).Z.IsZero();
}

/// Two numbers of at most 129 bits with k₀ + k₁·λ ≡ `scalar`, where λ is the factor by which
/// (x, y) → (βx, y) multiplies a point.
std::pair<U256, U256> Decompose(const U256& scalar) {
  // (a, b) and (c, -d) span the lattice of the pairs that stand for zero, with determinant 2n.
  const BigInt a(147946756881789319000765030803803410728_u256);
  const BigInt b(147946756881789319010696353538189108491_u256);
  const BigInt c(147946756881789319020627676272574806254_u256);
  const BigInt d(147946756881789318990833708069417712965_u256);
  const BigInt determinant(kOrder + kOrder);

  // Taking off two steps fewer along (a, b) than would fit keeps both numbers positive.
  const BigInt k(scalar);
  const BigInt first = k * d / determinant - 2;
  const BigInt second = k * b / determinant;
  return {(k - first * a - second * c).WrapToU256(), (second * d - first * b).WrapToU256()};
}

}  // namespace

template <class Field>
Result<Point<Field>> Point<Field>::Unmarshal(ByteView data) {
  if (data.size() < kEncodedSize) {
    return ErrNotEnoughData;
  }

  Point point;
  CV_TRY(Read(data.data(), point.X));
  CV_TRY(Read(data.data() + sizeof(Field), point.Y));
  if (!point.IsInfinity() && !IsInGroup(point)) {
    return ErrMalformedPoint;
  }
  return point;
}

template struct Point<Fp>;
template struct Point<Fp2>;

const Fp2& TwistB() {
  static const Fp2 b = Fp2::Xi().Inverse() * kCurveB;
  return b;
}

FixedBytes<G1::kEncodedSize> Marshal(const G1& point) {
  FixedBytes<G1::kEncodedSize> data;
  point.X.ToU256().Store(data.data());
  point.Y.ToU256().Store(data.data() + sizeof(Fp));
  return data;
}

G1 Add(const G1& a, const G1& b) { return (Jacobian<Fp>::From(a) + b).Affine(); }

// Two scalars of half the length share their doublings.
G1 ScalarMult(const G1& point, const U256& scalar) {
  static const Fp beta = FrobeniusFactor(4).Norm();
  const G1 image = {point.X * beta, point.Y};
  const G1 table[] = {G1(), point, image, Add(point, image)};
  const auto [k0, k1] = Decompose(scalar);

  Jacobian<Fp> sum;
  for (size_t bit = (k0 | k1).BitLen(); bit-- > 0;) {
    sum = sum.Double() + table[crypto::TestBit(k0, bit) + 2 * crypto::TestBit(k1, bit)];
  }
  return sum.Affine();
}

G2 Frobenius(const G2& point) {
  return {point.X.Conjugate() * FrobeniusFactor(2), point.Y.Conjugate() * FrobeniusFactor(3)};
}

}  // namespace cv::bn254
