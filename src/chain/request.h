#pragma once

#include "base/hash.h"
#include "base/json/writer.h"
#include "codec/rlp/encoder_buffer.h"
#include "codec/rlp/stream.h"

// What a block asks of the beacon chain, in the draft form of EIP-7685.
namespace cv::chain {

inline constexpr uint8_t DepositRequestType = 0;

inline constexpr FixedError ErrShortTypedRequest{"typed request too short"};
inline constexpr FixedError ErrRequestTypeNotSupported{"request type not supported"};

/// A validator's deposit (EIP-6110).
struct Deposit {
  FixedBytes<48> PublicKey;
  Hash WithdrawalCredentials;
  uint64_t Amount = 0;  ///< In gwei.
  FixedBytes<96> Signature;
  uint64_t Index = 0;

  void MarshalJSON(json::Writer& writer) const;
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const Deposit&) const = default;
};

/// The envelope of a request, of which deposits are the only kind. A binary decoder that fails
/// leaves it as it was.
struct Request {
  Deposit Inner;

  uint8_t Type() const { return DepositRequestType; }

  /// The type byte, then the RLP of the payload.
  Result<Bytes> MarshalBinary() const;
  Status UnmarshalBinary(ByteView input);

  /// The binary form as a string.
  Status EncodeRLP(rlp::EncoderBuffer& out) const;
  Status DecodeRLP(rlp::Stream& stream);

  void MarshalJSON(json::Writer& writer) const { Inner.MarshalJSON(writer); }
  Status UnmarshalJSON(const json::Value& value) { return Inner.UnmarshalJSON(value); }

  bool operator==(const Request&) const = default;
};

using Requests = std::vector<Request>;

inline Result<Bytes> EncodeIndex(const Requests& requests, size_t index) {
  return requests[index].MarshalBinary();
}

}  // namespace cv::chain
