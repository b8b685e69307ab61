/*
 * Adds, scales and encodes group elements held as (X, Y, T, Z), where x = X/Z, y = Y/Z and T·Z =
 * X·Y. `Decode` gets y back from x alone by solving the curve equation, and `Encode` divides by Z
 * and fixes the sign. Both settle on the member of the pair with y in the upper half, so that an
 * element has one encoding.
 */
#include "crypto/banderwagon/point.h"

namespace cv::banderwagon {
namespace {

constexpr U256 kPrime = FieldPrime::kValue;
constexpr U256 kHalfPrime = (kPrime - 1) >> 1;
constexpr Coordinate kOne = Coordinate::One();

// The curve is a·x² + y² = 1 + d·x²·y², with a = -5.
constexpr Coordinate kD = Coordinate(138827208126141220649022263972958607803_u256) *
                          Pow(Coordinate(171449701953573178309673572579671231137_u256), kPrime - 2);

Coordinate TimesMinusA(const Coordinate& value) {
  const Coordinate twice = value + value;
  return twice + twice + value;
}

bool IsInUpperHalf(const Coordinate& value) { return value.ToU256() > kHalfPrime; }

bool IsSquare(const Coordinate& value) {
  // The symbol is 1 for non-zero squares alone, so zero is refused too. `SquareRoot` relies on
  // that: with zero its probe would never reach one.
  return mpz_legendre(BigInt(value.ToU256()).Native(), BigInt(kPrime).Native()) == 1;
}

/// A root of a non-zero square, by the method of Tonelli and Shanks.
Coordinate SquareRoot(const Coordinate& square) {
  constexpr size_t kTwos = 32;  // Among the factors of p - 1.
  constexpr U256 kOddPart = (kPrime - 1) >> kTwos;
  constexpr Coordinate kRootOfUnity = Pow(Coordinate(5), kOddPart);

  // Throughout, root² = square · excess, and each round lowers the order of the excess.
  const Coordinate power = Pow(square, kOddPart >> 1);
  Coordinate root = square * power;
  Coordinate excess = root * power;
  Coordinate unity = kRootOfUnity;
  size_t unity_twos = kTwos;
  while (excess != kOne) {
    size_t excess_twos = 0;
    // Counts the squarings that lead to one, so the order of the excess is 2^excess_twos.
    for (Coordinate probe = excess; probe != kOne; probe = probe.Square()) {
      ++excess_twos;
    }
    // Leaves unity² with the same order as the excess, so that their product has a lower one. With
    // excess_twos = 3, unity is squared 28 times, from order 2^32 to 2^4, and unity² has order
    // 2^3.
    for (; unity_twos > excess_twos + 1; --unity_twos) {
      unity = unity.Square();
    }
    root = root * unity;
    excess = excess * unity.Square();
  }
  return root;
}

}  // namespace

Scalar ScalarFromLittleEndian(ByteView bytes) {
  Hash big_endian;
  std::ranges::reverse_copy(bytes, big_endian.end() - bytes.size());
  return Scalar(big_endian.ToU256());
}

Result<Point> Point::Decode(ByteView bytes) {
  if (bytes.size() != HashLength) {
    return Errorf("invalid point length {}", bytes.size());
  }
  const U256 number = U256::Load(bytes.data());
  if (number >= kPrime) {
    return Error("point coordinate is not below the field prime");
  }

  const Coordinate x(number);
  const Coordinate numerator = kOne + TimesMinusA(x.Square());
  // The curve equation solved for y²: y²·(1 - d·x²) = 1 - a·x².
  const Coordinate y_squared = numerator * (kOne - kD * x.Square()).Inverse();
  if (!IsSquare(y_squared)) {
    return Error("point is not on the curve");
  }
  if (!IsSquare(numerator)) {
    return Error("point is not in the subgroup");
  }

  const Coordinate y = SquareRoot(y_squared);
  Point point;
  point.x_ = x;
  point.y_ = IsInUpperHalf(y) ? y : -y;
  point.t_ = x * point.y_;
  return point;
}

Hash Point::Encode() const {
  const Coordinate scale = z_.Inverse();
  const Coordinate x = x_ * scale;
  return U256ToHash((IsInUpperHalf(y_ * scale) ? x : -x).ToU256());
}

Scalar Point::MapToScalar() const { return Scalar((x_ * y_.Inverse()).ToU256()); }

// The Edwards law has no exceptions within the group, so it doubles too.
Point operator+(const Point& a, const Point& b) {
  const Coordinate xx = a.x_ * b.x_;
  const Coordinate yy = a.y_ * b.y_;
  const Coordinate zz = a.z_ * b.z_;
  const Coordinate dtt = kD * a.t_ * b.t_;

  // Equals x₁·y₂ + y₁·x₂ with one multiplication in place of two.
  const Coordinate x_numerator = (a.x_ + a.y_) * (b.x_ + b.y_) - xx - yy;
  const Coordinate x_denominator = zz + dtt;
  const Coordinate y_numerator = yy + TimesMinusA(xx);
  const Coordinate y_denominator = zz - dtt;

  Point sum;
  sum.x_ = x_numerator * y_denominator;
  sum.y_ = y_numerator * x_denominator;
  sum.t_ = x_numerator * y_numerator;
  sum.z_ = x_denominator * y_denominator;
  return sum;
}

Point operator*(const Scalar& factor, const Point& point) {
  const U256 bits = factor.ToU256();
  Point product;
  // Doubles and adds from the top bit down: a factor of 5, binary 101, gives P, 2P, then 4P + P.
  // Zero has no bits and leaves the identity.
  for (size_t bit = bits.BitLen(); bit-- > 0;) {
    product += product;
    if (crypto::TestBit(bits, bit)) {
      product += point;
    }
  }
  return product;
}

}  // namespace cv::banderwagon
