/*
 * Derives a fixed basis by hashing a seed with a counter, tables the multiples of its points by
 * powers of 16, and commits by adding table entries. The table is built from the basis, and both
 * live in local statics, whose initialization is thread-safe.
 */
#include "crypto/banderwagon/commitment.h"

#include <vector>

#include "crypto/digests.h"

namespace cv::banderwagon {
namespace {

constexpr std::string_view kBasisSeed = "eth_verkle_oct_2021";

constexpr size_t kDigitBits = 4;
constexpr size_t kRadix = 1 << kDigitBits;
constexpr size_t kDigits = 256 / kDigitBits;

/// A point times each power of the radix.
using Powers = std::array<Point, kDigits>;

std::vector<Point> DeriveBasis() {
  std::vector<Point> basis;
  // Digests that do not decode to a point are skipped, so there may be more attempts than the 257
  // points kept.
  for (uint64_t attempt = 0; basis.size() <= kWidth; ++attempt) {
    Bytes input = CopyBytes(AsBytes(kBasisSeed));
    AppendBigEndian(input, attempt);
    const U256 x = crypto::Sha256(input).ToU256() % FieldPrime::kValue;
    if (const Result<Point> point = Point::Decode(x.Bytes32())) {
      basis.push_back(*point);
    }
  }
  return basis;
}

Powers PowersOf(Point point) {
  Powers powers;
  for (Point& power : powers) {
    power = point;
    for (size_t bit = 0; bit < kDigitBits; ++bit) {
      point += point;
    }
  }
  return powers;
}

const Powers& BasisPowers(uint8_t index) {
  static const std::vector<Powers> table = [] {
    std::vector<Powers> rows(kWidth);
    std::ranges::transform(Basis().first<kWidth>(), rows.begin(), PowersOf);
    return rows;
  }();
  return table[index];
}

}  // namespace

std::span<const Point, kWidth + 1> Basis() {
  static const std::vector<Point> basis = DeriveBasis();
  return std::span(basis).first<kWidth + 1>();
}

// Sorting the tabled powers into a bucket for each digit takes one addition a digit and no
// doubling: a sixth of the work of multiplying.
Point Commit(std::span<const Term> terms) {
  std::array<Point, kRadix> buckets;
  for (const Term& term : terms) {
    const Point* power = BasisPowers(term.Index).data();
    // A value of 0x35 adds the point itself to bucket 5 and 16 times the point to bucket 3.
    for (U256 rest = term.Value.ToU256(); !rest.IsZero(); rest = rest >> kDigitBits, ++power) {
      if (const size_t digit = rest.Uint64() % kRadix; digit != 0) {
        buckets[digit] += *power;
      }
    }
  }

  Point sum;
  Point higher_buckets;
  // Going down, a bucket is counted once at its own digit and once at each lower one: bucket 3
  // joins the sum at 3, 2 and 1, so three times.
  for (size_t digit = kRadix - 1; digit > 0; --digit) {
    higher_buckets += buckets[digit];
    sum += higher_buckets;
  }
  return sum;
}

Point CommitVector(std::span<const Scalar> values) {
  std::vector<Term> terms;
  for (const Scalar& value : values) {
    // The index is one byte, so there must be at most 256 values.
    terms.push_back({static_cast<uint8_t>(terms.size()), value});
  }
  return Commit(terms);
}

}  // namespace cv::banderwagon
