/*
 * Wraps the c-kzg library: arguments are viewed as the library's types, passed on with a trusted
 * setup, and the return code becomes a `Status` or `Result`. Two static setups are built on first
 * use, a full one for the calls that take a blob and a small one for `VerifyProof`. JSON decoding
 * and the versioned hash touch neither.
 */
#include "crypto/kzg.h"

#include <ckzg.h>

#include "base/json/decode.h"
#include "crypto/digests.h"
#include "generated/TrustedSetup.h"

namespace cv::kzg {
namespace {

constexpr size_t kG2Points = 65;
constexpr size_t kG2Size = 96;

Status Check(C_KZG_RET code) {
  if (code == C_KZG_OK) {
    return {};
  }
  return code == C_KZG_BADARGS ? ErrMalformedInput : Errorf("kzg library error {}", int{code});
}

// Keeps two failures apart: input that the library refuses gives the error of `Check`, while a
// well-formed proof that does not match gives `ErrInvalidProof`. The code is checked first, since
// `holds` means something only after a successful call.
Status CheckProof(C_KZG_RET code, bool holds) {
  CV_TRY(Check(code));
  return holds ? Status() : ErrInvalidProof;
}

/// The setup file has two counts and then a point a line: G1 in Lagrange form, G2, monomial G1.
constexpr size_t kLagrangeLine = 2;
// Line numbers count from zero: G2 starts at 2 + 4096 = 4098, the monomial points at 4098 + 65 =
// 4163.
constexpr size_t kG2Line = kLagrangeLine + kFieldElementsPerBlob;
constexpr size_t kMonomialLine = kG2Line + kG2Points;

Bytes SetupPoints(size_t first_line, size_t count) {
  const std::vector<std::string_view> lines = Split(embedded::TrustedSetup(), "\n");
  // `subspan` must not reach past the end. The last section needs 4163 + 4096 = 8259 lines.
  if (lines.size() < first_line + count) {
    Panic("the trusted setup is cut short");
  }

  Bytes points;
  for (const std::string_view line : std::span(lines).subspan(first_line, count)) {
    Append(points, Hex2Bytes(line));
  }
  return points;
}

const KZGSettings* FullSetup() {
  // A local static is initialised once even if threads race to the first call, and the returned
  // pointer stays valid for as long as the process runs.
  static const KZGSettings setup = [] {
    const Bytes lagrange = SetupPoints(kLagrangeLine, kFieldElementsPerBlob);
    const Bytes g2 = SetupPoints(kG2Line, kG2Points);
    const Bytes monomial = SetupPoints(kMonomialLine, kFieldElementsPerBlob);

    KZGSettings loaded;
    Must(Check(load_trusted_setup(&loaded, monomial.data(), monomial.size(), lagrange.data(),
                                  lagrange.size(), g2.data(), g2.size(), /*precompute=*/0)));
    return loaded;
  }();
  return &setup;
}

/// Checking an evaluation reads just the first two G2 points. Loading only those spares a script
/// that calls the precompile the 1.5 seconds that the full setup takes.
const KZGSettings* EvaluationSetup() {
  // Static because `setup` keeps a pointer to this array, which therefore has to outlive the
  // lambda that fills it.
  static std::array<g2_t, 2> points;
  static const KZGSettings setup = [] {
    const Bytes encoded = SetupPoints(kG2Line, points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      blst_p2_affine affine;
      // Each compressed point takes 96 bytes, so the second is read from offset 96 of the 192.
      if (blst_p2_uncompress(&affine, &encoded[i * kG2Size]) != BLST_SUCCESS) {
        Panic("the trusted setup holds a malformed point");
      }
      blst_p2_from_affine(&points[i], &affine);
    }
    // The fields not named here are zero or null, so this setup must not go to a library call that
    // reads anything but the first two G2 points.
    return KZGSettings{.g2_values_monomial = points.data()};
  }();
  return &setup;
}

/// Our byte arrays as the library's, which have the same layout.
template <class Theirs, class Ours>
auto* As(Ours& value) {
  // This catches a wrong pairing of types by size alone: a `Commitment` and a `Proof` are both 48
  // bytes and would pass for each other.
  static_assert(sizeof(Theirs) == sizeof(Ours));
  using Target = std::conditional_t<std::is_const_v<Ours>, const Theirs, Theirs>;
  return reinterpret_cast<Target*>(value.data());
}

template <class T>
std::string QualifiedName() {
  return "kzg4844." + TypeName<T>();
}

template <class T>
Status ReadJSON(const json::Value& value, T& out) {
  const std::string_view text = CV_TRY(json::internal::HexText(value, QualifiedName<T>));
  const Status status = hex::UnmarshalFixedText(QualifiedName<T>(), text, out);
  return status ? status : json::internal::HexError(status.error(), QualifiedName<T>);
}

}  // namespace

Status Blob::UnmarshalJSON(const json::Value& value) { return ReadJSON(value, *this); }
Status Commitment::UnmarshalJSON(const json::Value& value) { return ReadJSON(value, *this); }
Status Proof::UnmarshalJSON(const json::Value& value) { return ReadJSON(value, *this); }

Result<Commitment> BlobToCommitment(const Blob& blob) {
  Commitment commitment;
  CV_TRY(Check(blob_to_kzg_commitment(As<Bytes48>(commitment), As<::Blob>(blob), FullSetup())));
  return commitment;
}

Result<Proof> ComputeBlobProof(const Blob& blob, const Commitment& commitment) {
  Proof proof;
  // The library does not check that the commitment belongs to the blob, so the caller must pass
  // the matching one.
  CV_TRY(Check(compute_blob_kzg_proof(As<Bytes48>(proof), As<::Blob>(blob), As<Bytes48>(commitment),
                                      FullSetup())));
  return proof;
}

Status VerifyBlobProof(const Blob& blob, const Commitment& commitment, const Proof& proof) {
  bool holds = false;
  const C_KZG_RET code = verify_blob_kzg_proof(&holds, As<::Blob>(blob), As<Bytes48>(commitment),
                                               As<Bytes48>(proof), FullSetup());
  return CheckProof(code, holds);
}

Result<std::pair<Proof, Claim>> ComputeProof(const Blob& blob, const Point& point) {
  Proof proof;
  Claim claim;
  CV_TRY(Check(compute_kzg_proof(As<Bytes48>(proof), As<Bytes32>(claim), As<::Blob>(blob),
                                 As<Bytes32>(point), FullSetup())));
  return std::pair(proof, claim);
}

Status VerifyProof(const Commitment& commitment, const Point& point, const Claim& claim,
                   const Proof& proof) {
  bool holds = false;
  const C_KZG_RET code =
      verify_kzg_proof(&holds, As<Bytes48>(commitment), As<Bytes32>(point), As<Bytes32>(claim),
                       As<Bytes48>(proof), EvaluationSetup());
  return CheckProof(code, holds);
}

Hash CalcBlobHashV1(const Commitment& commitment) {
  Hash hash = crypto::Sha256(commitment);
  // The version replaces the first byte of the digest instead of going before it, so the result
  // stays 32 bytes long: ab cd … becomes 01 cd ….
  hash[0] = kBlobHashVersion;
  return hash;
}

}  // namespace cv::kzg
