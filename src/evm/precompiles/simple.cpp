/*
 * Checks and recovers signatures, hashes, copies, verifies KZG proofs and runs the BLAKE2b
 * compression function, mostly by handing decoded fields to the crypto code. The signature
 * contracts find their fields by word index. The KZG and BLAKE2b ones insist on an exact length,
 * then peel fields off the front with Take, so the order of those calls is the layout of the
 * input.
 */
#include "crypto/blake2b.h"
#include "crypto/digests.h"
#include "crypto/kzg.h"
#include "crypto/p256.h"
#include "crypto/signature.h"
#include "evm/precompiles/builtins.h"

namespace cv::evm::precompiles {
namespace {

/// Takes the next field off an input that is long enough. Words are read little-endian.
template <class T>
T Take(ByteView& input) {
  const T field = std::bit_cast<T>(GetData<sizeof(T)>(input));
  input = input.subspan(sizeof(T));
  return field;
}

// 4 bytes of rounds, 64 of state, 128 of message, 16 of counter and 1 of flag.
constexpr size_t kBlake2FInputSize = 213;

}  // namespace

Outcome Ecrecover(ByteView input) {
  // Turns 27 and 28 into 0 and 1. Anything smaller wraps to a huge number, so one comparison
  // rejects both sides, and the whole word is tested before it is narrowed.
  const U256 id = GetWord(input, 1) - 27;
  if (id > 1 ||
      !crypto::ValidateSignatureValues(id.Uint64(), GetWord(input, 2), GetWord(input, 3), false)) {
    return {};
  }

  auto signature = GetData<crypto::SignatureLength>(input, 2 * kWordSize);
  // Overwrites a byte that the copy took from whatever follows the two signature words.
  signature[crypto::RecoveryIDOffset] = id.Uint64();
  const auto key = crypto::Ecrecover(GetData<kWordSize>(input), signature);
  return key ? LeftPadBytes(crypto::PubkeyToAddress(*key), kWordSize) : Bytes();
}

Outcome P256Verify(ByteView input) {
  // The length goes first, because input.first needs at least a word to be there.
  const bool valid = input.size() == 5 * kWordSize &&
                     p256::Verify(input.first(kWordSize), GetWord(input, 1), GetWord(input, 2),
                                  GetWord(input, 3), GetWord(input, 4));
  return valid ? EncodeWord(1) : Bytes();
}

Outcome Sha256Hash(ByteView input) { return CopyBytes(crypto::Sha256(input)); }
Outcome Ripemd160Hash(ByteView input) { return LeftPadBytes(crypto::Ripemd160(input), kWordSize); }
Outcome DataCopy(ByteView input) { return CopyBytes(input); }

Outcome KZGPointEvaluation(ByteView input) {
  constexpr size_t kInputSize = 192;
  if (input.size() != kInputSize) {
    return ErrInvalidInputLength;
  }

  const auto versioned_hash = Take<Hash>(input);
  const auto point = Take<kzg::Point>(input);
  const auto claim = Take<kzg::Claim>(input);
  const auto commitment = Take<kzg::Commitment>(input);
  const auto proof = Take<kzg::Proof>(input);
  if (kzg::CalcBlobHashV1(commitment) != versioned_hash) {
    return ErrBlobVerifyMismatchedVersion;
  }
  if (const Status status = kzg::VerifyProof(commitment, point, claim, proof); !status) {
    return Errorf("{}: {}", ErrBlobVerifyKZGProof, status.error().String());
  }
  return Concat(EncodeWord(kzg::kFieldElementsPerBlob), EncodeWord(bls12381::kOrder));
}

uint64_t Blake2FGas(ByteView input) {
  // The price is the number of rounds: leading bytes 00 00 00 0c cost 12. A wrong length is free
  // here, as Blake2F then fails.
  return input.size() == kBlake2FInputSize ? LoadBigEndian<uint32_t>(input.data()) : 0;
}

Outcome Blake2F(ByteView input) {
  if (input.size() != kBlake2FInputSize) {
    return ErrInvalidInputLength;
  }

  // The count is big-endian, unlike the other fields, and must match what Blake2FGas charged for.
  const auto rounds = ByteSwap(Take<uint32_t>(input));
  auto h = Take<blake2b::ChainValue>(input);
  const auto message = Take<blake2b::Block>(input);
  const auto counter = Take<blake2b::Counter>(input);
  const auto final = Take<uint8_t>(input);
  if (final > 1) {
    return ErrInvalidFinalFlag;
  }

  blake2b::F(h, message, counter, final == 1, rounds);
  return CopyBytes(std::bit_cast<std::array<uint8_t, sizeof(h)>>(h));
}

}  // namespace cv::evm::precompiles
