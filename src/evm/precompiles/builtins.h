#pragma once

#include "base/bytes.h"
#include "crypto/bls12381.h"
#include "evm/outcome.h"
#include "evm/padded.h"

/// What the built-in contracts do, and those prices that take more than a multiplication. The table
/// in sets.cpp gives them their addresses.
namespace cv::evm::precompiles {

inline constexpr FixedError ErrInvalidInputLength{"invalid input length"};
inline constexpr FixedError ErrInvalidFinalFlag{"invalid final flag"};
inline constexpr FixedError ErrBlobVerifyMismatchedVersion{"mismatched versioned hash"};
inline constexpr FixedError ErrBlobVerifyKZGProof{"error verifying kzg proof"};
inline constexpr FixedError ErrBadPairingInput{"bad elliptic curve pairing size"};
inline constexpr FixedError ErrBadPairingInputSize{"bad elliptic curve pairing input size"};

inline constexpr size_t kWordSize = 32;

/// `N` bytes of the input from `offset` on, with zeros for those that it lacks.
template <size_t N>
std::array<uint8_t, N> GetData(ByteView input, size_t offset = 0) {
  std::array<uint8_t, N> data;
  CopyPadded(data, input, offset);
  return data;
}

inline U256 GetWord(ByteView input, size_t index) {
  return U256::Load(GetData<kWordSize>(input, index * kWordSize).data());
}

inline Bytes EncodeWord(const U256& value) { return CopyBytes(value.Bytes32()); }

// These never fail: a bad signature gives no output.
Outcome Ecrecover(ByteView input);
Outcome P256Verify(ByteView input);
Outcome Sha256Hash(ByteView input);
Outcome Ripemd160Hash(ByteView input);
Outcome DataCopy(ByteView input);

Outcome KZGPointEvaluation(ByteView input);

uint64_t Blake2FGas(ByteView input);
Outcome Blake2F(ByteView input);

uint64_t ModExpGasEIP198(ByteView input);
uint64_t ModExpGasEIP2565(ByteView input);

/// Fails, as out of gas, only where the numbers would take more than `kMaxMemory`.
Outcome BigModExp(ByteView input);

inline constexpr size_t kBn256PairSize = 192;

Outcome Bn256Add(ByteView input);
Outcome Bn256ScalarMul(ByteView input);
Outcome Bn256Pairing(ByteView input);

/// The same with a cap on the size of the input.
Outcome Bn256PairingLumbra(ByteView input);

/// The contracts of EIP-2537 that exist for each of the two groups.
template <class Point>
struct Bls12381 {
  static Outcome Add(ByteView input);
  static Outcome Mul(ByteView input);
  static Outcome MultiExp(ByteView input);
  static Outcome Map(ByteView input);

  static uint64_t MulGas(ByteView input);
  static uint64_t MultiExpGas(ByteView input);
};

using Bls12381G1 = Bls12381<bls12381::G1>;
using Bls12381G2 = Bls12381<bls12381::G2>;

inline constexpr size_t kBls12381PairSize = bls12381::G1::kEncodedSize + bls12381::G2::kEncodedSize;

Outcome Bls12381Pairing(ByteView input);

}  // namespace cv::evm::precompiles
