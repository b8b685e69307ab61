/*
 * Times a check of two pairings on BN254 against the same check on BLS12-381, and BN254 scalar
 * multiplication by itself. Both checks pair a point and its negation with one and the same second
 * point, so the pairings cancel and the check has to succeed. If it does not, the program panics
 * instead of reporting a time for a wrong result.
 */
#include "crypto/bls12381.h"
#include "crypto/bn254/pairing.h"
#include "support/bn254_points.h"
#include "support/figures.h"

namespace cv {
namespace {

/// Decoding counts too, since it tests that the second point is in its subgroup.
void Bn254TwoPairs(benchmark::State& state) {
  const Bytes encoded = test::Marshal(test::kBn254G2);
  for (auto _ : state) {
    const std::pair<bn254::G1, bn254::G2> pairs[] = {
        {test::kBn254G1, Must(bn254::G2::Unmarshal(encoded))},
        {-test::kBn254G1, Must(bn254::G2::Unmarshal(encoded))}};
    if (!bn254::PairingCheck(pairs)) {
      Panic("the pairings do not cancel");
    }
  }
}
BENCHMARK(Bn254TwoPairs);

void BlstTwoPairs(benchmark::State& state) {
  // Built once outside the timing, since these constants need no decoding.
  const std::pair<bls12381::G1, bls12381::G2> pairs[] = {{{BLS12_381_G1}, {BLS12_381_G2}},
                                                         {{BLS12_381_NEG_G1}, {BLS12_381_G2}}};
  for (auto _ : state) {
    if (!bls12381::PairingCheck(pairs)) {
      Panic("the pairings do not cancel");
    }
  }
}
BENCHMARK(BlstTwoPairs);

void Bn254ScalarMult(benchmark::State& state) {
  bn254::G1 point = test::kBn254G1;
  for (auto _ : state) {
    // Each product supplies the next point and scalar, so the operands change from one iteration
    // to the next. Adding 2 keeps the scalar off 0 and 1, which would leave little to compute.
    point = bn254::ScalarMult(point, point.X.ToU256() + 2);
  }
}
BENCHMARK(Bn254ScalarMult);

const bench::Figure kPairing("BN254 check of two pairs / blst's on BLS12-381",
                             bench::Bound::kAtMost, 2.5, [] {
                               return bench::Seconds("Bn254TwoPairs") /
                                      bench::Seconds("BlstTwoPairs");
                             });

}  // namespace
}  // namespace cv
