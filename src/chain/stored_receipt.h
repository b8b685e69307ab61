#pragma once

#include "chain/receipt.h"

// The forms that a database keeps. Each reads an older layout too.
namespace cv::chain {

/// Stored with its consensus fields alone.
struct LogForStorage : Log {
  Status EncodeRLP(rlp::EncoderBuffer& out) const;
  Status DecodeRLP(rlp::Stream& stream);
};

/// Stored without its type, and without its bloom, which reading rebuilds.
struct ReceiptForStorage : Receipt {
  cv::Status EncodeRLP(rlp::EncoderBuffer& out) const;
  cv::Status DecodeRLP(rlp::Stream& stream);
};

}  // namespace cv::chain
