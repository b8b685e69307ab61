/*
 * Checks BN254 fields, point decoding, the group law and the pairing. Fast routines are compared
 * with slow, plain ones: field operations with BigInt, and scalar multiplication with
 * DoubleAndAdd. Samples feeds both with the same edge values on every run.
 */
#include "base/keccak.h"
#include "crypto/bls12381.h"
#include "crypto/bn254/jacobian.h"
#include "crypto/bn254/pairing.h"
#include "support/bn254_points.h"
#include "support/matchers.h"

namespace cv::bn254 {
namespace {

constexpr G1 kP = test::kBn254G1;
constexpr G2 kQ = test::kBn254G2;

/// The edges around `modulus`, and some values of no pattern.
std::vector<U256> Samples(const U256& modulus) {
  std::vector<U256> samples = {0, 1, 2, modulus - 1, modulus, modulus + 1, U256::Max()};
  while (samples.size() < 20) {
    // Each value is the hash of the one before, so a failure can be repeated.
    samples.push_back(Keccak256(samples.back().Bytes32()).ToU256());
  }
  return samples;
}

// Works from the top bit down: 5, or 101 in binary, goes P, 2P, then 4P + P. The scalar is not
// reduced by the group order, which the twist test needs, as its points need not have that order.
template <class Field>
Point<Field> DoubleAndAdd(const Point<Field>& point, const U256& scalar) {
  Jacobian<Field> sum;
  for (size_t bit = 256; bit-- > 0;) {
    sum = sum.Double() + (crypto::TestBit(scalar, bit) ? point : Point<Field>());
  }
  return sum.Affine();
}

template <class Field>
void CheckAgainstBigIntegers() {
  // The remainder must not be negative: 0 - 1 has to become the modulus less one.
  const auto reduce = [](const BigInt& n) { return n.Mod(BigInt(Field::kModulus)).WrapToU256(); };
  for (const U256& a : Samples(Field::kModulus)) {
    for (const U256& b : Samples(Field::kModulus)) {
      EXPECT_EQ((Field(a) + Field(b)).ToU256(), reduce(BigInt(a) + BigInt(b)));
      EXPECT_EQ((Field(a) - Field(b)).ToU256(), reduce(BigInt(a) - BigInt(b)));
      EXPECT_EQ(Field(a) * Field(b), Field(reduce(BigInt(a) * BigInt(b))));
    }
    // By Fermat's little theorem a^(p - 2) is the inverse. For zero the power is zero, so Inverse
    // must return zero as well.
    EXPECT_EQ(Field(a).Inverse(), crypto::Pow(Field(a), Field::kModulus - 2));
  }
}

struct PrimeOf255Bits {
  static constexpr U256 kValue = bls12381::kOrder;
};

TEST(PrimeField, AgreesWithBigIntegers) {
  CheckAgainstBigIntegers<Fp>();
  CheckAgainstBigIntegers<crypto::PrimeField<PrimeOf255Bits>>();
}

TEST(BN254, Decoding) {
  const auto decode = [](const U256& x, const U256& y) {
    return G1::Unmarshal(Concat(x.Bytes32(), y.Bytes32()));
  };
  EXPECT_THAT(decode(1, 2), Gives(kP));
  EXPECT_THAT(decode(0, 0), Gives(G1()));
  EXPECT_THAT(decode(1, 3), FailsWith(ErrMalformedPoint));
  // Both coordinates are out of range, and the error for x must win.
  EXPECT_THAT(decode(Fp::kModulus, U256::Max()), FailsWith(ErrCoordinateEqualsModulus));
  // Reduced, this y would be 2 and give the generator, so it must be refused, not reduced.
  EXPECT_THAT(decode(1, Fp::kModulus + 2), FailsWith(ErrCoordinateExceedsModulus));
  EXPECT_THAT(G2::Unmarshal(Bytes(127)), FailsWith(ErrNotEnoughData));
  EXPECT_THAT(G2::Unmarshal(test::Marshal(kQ)), Gives(kQ));
  EXPECT_THAT(G2::Unmarshal(test::Marshal({kQ.X, kQ.X})), FailsWith(ErrMalformedPoint));
}

TEST(BN254, RefusesTwistPointsOutsideTheSubgroup) {
  // The twist has n(2p - n) points, and 10069 is the smallest factor of that.
  const G2 cofactor_part = DoubleAndAdd(test::kBn254Outsider, kOrder);
  // Multiplying by n removed the part of order n; this removes all but the factor 10069, leaving a
  // point of small order.
  const G2 small = DoubleAndAdd(cofactor_part, (2 * Fp::kModulus - kOrder) / 10069);
  ASSERT_TRUE(DoubleAndAdd(small, 10069).IsInfinity());

  for (const G2& point :
       {test::kBn254Outsider, cofactor_part, small, (Jacobian<Fp2>::From(small) + kQ).Affine()}) {
    // Shows that the point is on the curve, so the refusal must come from the subgroup check.
    ASSERT_EQ(point.Y.Square(), point.X.Square() * point.X + TwistB());
    EXPECT_THAT(G2::Unmarshal(test::Marshal(point)), FailsWith(ErrMalformedPoint));
  }
}

TEST(BN254, GroupLaw) {
  for (const U256& scalar : Samples(kOrder)) {
    EXPECT_EQ(ScalarMult(kP, scalar), DoubleAndAdd(kP, scalar % kOrder)) << scalar.String();
  }
  EXPECT_EQ(Add(kP, kP), ScalarMult(kP, 2));
  EXPECT_EQ(ScalarMult(G1(), 5), G1());
  EXPECT_TRUE(Marshal(Add(kP, -kP)).IsZero());
}

TEST(BN254, PairingIsBilinear) {
  const U256 k = Samples(kOrder).back();
  // A pair with infinity contributes one. With k on both sides the exponents k and -k cancel; with
  // k + 1 a factor of -1 remains.
  const std::pair<std::vector<std::pair<G1, G2>>, bool> cases[] = {
      {{}, true},
      {{{kP, G2()}, {G1(), kQ}}, true},
      {{{kP, kQ}}, false},
      {{{kP, kQ}, {kP, kQ}}, false},
      {{{kP, kQ}, {G1(), kQ}, {-kP, kQ}}, true},
      {{{ScalarMult(kP, k), kQ}, {-kP, DoubleAndAdd(kQ, k)}}, true},
      {{{ScalarMult(kP, k), kQ}, {-kP, DoubleAndAdd(kQ, k + 1)}}, false},
  };
  for (size_t index = 0; const auto& [pairs, is_one] : cases) {
    EXPECT_EQ(PairingCheck(pairs), is_one) << index++;
  }
}

}  // namespace
}  // namespace cv::bn254
