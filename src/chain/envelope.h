#pragma once

#include "codec/rlp/encoder_buffer.h"
#include "codec/rlp/stream.h"

// The envelope of EIP-2718, which transactions and receipts share. The binary form of a legacy
// value is an RLP list, that of any other a type byte and a payload.
namespace cv::chain {

inline bool IsLegacyForm(ByteView binary) {
  return !binary.empty() && binary[0] >= rlp::kStringTag;
}

/// Puts a binary form inside other RLP: a legacy one as the list it is, a typed one as a string.
inline void WriteEnvelope(rlp::EncoderBuffer& out, bool legacy, ByteView binary) {
  legacy ? out.Write(binary) : out.WriteBytes(binary);
}

/// Whether the next item is a legacy value. If not, it is a string that holds a typed one.
inline Result<bool> NextIsLegacy(rlp::Stream& stream) {
  return CV_TRY(stream.Kind()).Kind == rlp::Kind::List;
}

}  // namespace cv::chain
