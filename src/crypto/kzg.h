#pragma once

#include <utility>

#include "base/hash.h"

namespace cv::json {
class Value;
}

/// The polynomial commitments of EIP-4844. The trusted setup is built in and loaded on first use.
namespace cv::kzg {

inline constexpr FixedError ErrMalformedInput{"malformed kzg input"};
inline constexpr FixedError ErrInvalidProof{"invalid kzg proof"};

inline constexpr size_t kFieldElementsPerBlob = 4096;
inline constexpr uint8_t kBlobHashVersion = 0x01;

/// At 128 KiB, better passed by reference.
struct Blob : FixedBytes<32 * kFieldElementsPerBlob> {
  Status UnmarshalJSON(const json::Value& value);
};

struct Commitment : FixedBytes<48> {
  Status UnmarshalJSON(const json::Value& value);
};

struct Proof : FixedBytes<48> {
  Status UnmarshalJSON(const json::Value& value);
};

/// Where a blob's polynomial is evaluated, and the value that it is said to have there.
struct Point : FixedBytes<32> {};
struct Claim : FixedBytes<32> {};

Result<Commitment> BlobToCommitment(const Blob& blob);

Result<Proof> ComputeBlobProof(const Blob& blob, const Commitment& commitment);
Status VerifyBlobProof(const Blob& blob, const Commitment& commitment, const Proof& proof);

Result<std::pair<Proof, Claim>> ComputeProof(const Blob& blob, const Point& point);
Status VerifyProof(const Commitment& commitment, const Point& point, const Claim& claim,
                   const Proof& proof);

/// The versioned hash that names a commitment inside a transaction. Needs no setup.
Hash CalcBlobHashV1(const Commitment& commitment);

}  // namespace cv::kzg
