/*
 * Prices blob gas by an integer approximation of an exponential, after refusing an excess too
 * large to compute.
 */
#include "chain/blob_gas.h"

#include "chain/params.h"

namespace cv::chain {
namespace {

constexpr uint64_t kMaxExcessBlobGas = uint64_t{1} << 35;

/// Approximates factor * e^(numerator / denominator) by its Taylor series, in integers.
BigInt FakeExponential(const BigInt& factor, const BigInt& numerator, const BigInt& denominator) {
  BigInt sum;
  // Terms carry an extra factor of `denominator` until the end, so truncation loses less. Factor
  // 1, numerator 2 and denominator 1 give 1 + 2 + 2 + 1 = 6.
  BigInt term = factor * denominator;
  for (uint64_t i = 1; term > 0; ++i) {
    sum = sum + term;
    term = term * numerator / denominator / i;
  }
  return sum / denominator;
}

}  // namespace

Result<BigInt> CalcBlobFee(uint64_t excess_blob_gas) {
  if (excess_blob_gas > kMaxExcessBlobGas) {
    return Errorf("excess blob gas {} is too large to price", excess_blob_gas);
  }
  return FakeExponential(BlobTxMinBlobGasprice, excess_blob_gas, BlobTxBlobGaspriceUpdateFraction);
}

}  // namespace cv::chain
