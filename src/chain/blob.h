#pragma once

#include "crypto/kzg.h"

namespace cv::chain {

inline constexpr size_t BlobSize = kzg::Blob::kSize;
inline constexpr size_t MaxBlobsPerBlobTx = 6;

// The packing of data into a blob.
inline constexpr uint8_t EncodingVersion = 0;
inline constexpr size_t VersionOffset = 1;
inline constexpr size_t Rounds = 1024;
inline constexpr size_t MaxBlobDataSize = 130'044;

inline constexpr FixedError ErrBlobInputTooLarge{"too much data to encode in one blob"};
inline constexpr FixedError ErrBlobInvalidFieldElement{"invalid field element"};
inline constexpr FixedError ErrBlobInvalidEncodingVersion{"invalid encoding version"};
inline constexpr FixedError ErrBlobInvalidLength{"invalid length for blob"};
inline constexpr FixedError ErrBlobExtraneousData{
    "non-zero data encountered where blob should be empty"};
inline constexpr FixedError ErrBlobExtraneousDataFieldElement{
    "non-zero data encountered where field element should be empty"};

/// A blob that carries a rollup's data. The top two bits of each field element stay clear, so a
/// round of four elements holds 127 bytes. The first four are the version and the data's length.
struct Blob : kzg::Blob {
  static Result<Blob> UnmarshalText(std::string_view text);

  /// The first and last three bytes, for log lines.
  std::string TerminalString() const;

  const kzg::Blob& KZGBlob() const { return *this; }
  Result<kzg::Commitment> ComputeKZGCommitment() const { return kzg::BlobToCommitment(*this); }

  /// Replaces the whole blob, or on failure nothing.
  Status FromData(ByteView data);

  /// Refuses a blob in which anything follows the data.
  Result<Bytes> ToData() const;

  void Clear() { std::ranges::fill(*this, 0); }
};

inline Hash KZGToVersionedHash(const kzg::Commitment& commitment) {
  return kzg::CalcBlobHashV1(commitment);
}

}  // namespace cv::chain
