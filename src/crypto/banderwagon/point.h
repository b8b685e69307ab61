#pragma once

#include "base/hash.h"
#include "base/u256_literal.h"
#include "crypto/prime_field.h"

// Banderwagon, the group of prime order that verkle trees commit in. Its elements are the pairs
// {(x, y), (-x, -y)} of doubles on Bandersnatch, a twisted Edwards curve over the scalar field of
// BLS12-381. Timing depends on the values: not for secrets.
namespace cv::banderwagon {

struct FieldPrime {
  static constexpr U256 kValue =
      0x73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001_u256;
};

struct GroupOrder {
  static constexpr U256 kValue =
      13108968793781547619861935127046491459309155893440570251786403306729687672801_u256;
};

using Coordinate = crypto::PrimeField<FieldPrime>;
using Scalar = crypto::PrimeField<GroupOrder>;

/// Reduces a number of up to 32 bytes.
Scalar ScalarFromLittleEndian(ByteView bytes);

/// An element of the group; by default the identity.
class Point {
 public:
  /// Refuses whatever `Encode` does not give.
  static Result<Point> Decode(ByteView bytes);

  /// The big-endian x of that member of the pair whose y is above (p - 1) / 2.
  Hash Encode() const;

  /// x / y, reduced: what stands for this point in another commitment. Zero for the identity.
  Scalar MapToScalar() const;

  friend bool operator==(const Point& a, const Point& b) { return a.x_ * b.y_ == b.x_ * a.y_; }
  friend Point operator+(const Point& a, const Point& b);
  friend Point operator*(const Scalar& factor, const Point& point);
  Point& operator+=(const Point& other) { return *this = *this + other; }

 private:
  // Extended coordinates, which add without dividing: (x, y, xy) times z.
  Coordinate x_;
  Coordinate y_ = Coordinate::One();
  Coordinate t_;
  Coordinate z_ = Coordinate::One();
};

}  // namespace cv::banderwagon
