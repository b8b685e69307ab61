/*
 * Decodes curve points from the input, does one operation on the bn254 curve and encodes the
 * result as bytes. A point that fails to decode ends the call with its error through CV_TRY.
 * Addition and multiplication zero-pad a short input, while pairing demands whole pairs.
 */
#include "crypto/bn254/pairing.h"
#include "evm/precompiles/builtins.h"

namespace cv::evm::precompiles {
namespace {

using bn254::G1;
using bn254::G2;

static_assert(kBn256PairSize == G1::kEncodedSize + G2::kEncodedSize);

Result<G1> GetPoint(ByteView input, size_t index) {
  return G1::Unmarshal(GetData<G1::kEncodedSize>(input, index * G1::kEncodedSize));
}

}  // namespace

Outcome Bn256Add(ByteView input) {
  const G1 a = CV_TRY(GetPoint(input, 0));
  const G1 b = CV_TRY(GetPoint(input, 1));
  return CopyBytes(bn254::Marshal(bn254::Add(a, b)));
}

Outcome Bn256ScalarMul(ByteView input) {
  const G1 point = CV_TRY(GetPoint(input, 0));
  return CopyBytes(bn254::Marshal(bn254::ScalarMult(point, GetWord(input, 2))));
}

Outcome Bn256Pairing(ByteView input) {
  if (input.size() % kBn256PairSize != 0) {
    return ErrBadPairingInput;
  }

  std::vector<std::pair<G1, G2>> pairs;
  // The check above leaves a multiple of 192 bytes, so every round has a full pair to cut off.
  // Empty input passes it and yields an empty list.
  for (; !input.empty(); input = input.subspan(kBn256PairSize)) {
    const G1 p = CV_TRY(G1::Unmarshal(input));
    const G2 q = CV_TRY(G2::Unmarshal(input.subspan(G1::kEncodedSize)));
    pairs.emplace_back(p, q);
  }
  return EncodeWord(bn254::PairingCheck(pairs));
}

Outcome Bn256PairingLumbra(ByteView input) {
  constexpr size_t kMaxInputSize = 112687;
  // At 192 bytes a pair, 586 pairs (112512 bytes) fit under the cap and 587 (112704 bytes) do not.
  return input.size() > kMaxInputSize ? ErrBadPairingInputSize : Bn256Pairing(input);
}

}  // namespace cv::evm::precompiles
