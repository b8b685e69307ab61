#pragma once

#include <map>
#include <string>

#include "base/bytes.h"
#include "base/result.h"
#include "codec/abi/entries.h"

namespace cv::abi {

class ABI;

/// The message of an `Error(string)`, or the meaning of a `Panic(uint256)`.
Result<std::string> UnpackRevert(ByteView data);

/// The revert data of an `Error(string)` with this message.
Bytes PackRevert(std::string_view message);

/// Tells in words why code reverted: the message of an `Error(string)`, the meaning of a
/// `Panic(uint256)`, or a custom error of the interfaces that it was given, by name and with its
/// arguments. Every place that shows a revert asks one of these.
class RevertDecoder {
 public:
  /// Knows the custom errors of `abi`, beside those that it knew. Where two interfaces declare
  /// errors of one selector, each is tried in the order in which it came.
  void Add(const ABI& abi);

  /// "boom", "division or modulo by zero", or "Expired(deadline: 100, now: 130)". Fails for data
  /// that no error it knows matches.
  Result<std::string> Unpack(ByteView data) const;

  /// "revert: " and what `Unpack` gives, "revert without a reason" for no data, and "revert with
  /// data 0x..." for data that it can't tell.
  std::string Reason(ByteView data) const;

 private:
  std::map<Selector, std::vector<ContractError>> errors_;
};

}  // namespace cv::abi
