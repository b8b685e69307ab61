#pragma once

#include <functional>
#include <optional>

#include "base/address.h"
#include "base/hash.h"
#include "base/record.h"

namespace cv::script {

/// The kind of transaction that a broadcast stands for. Its text is "call", "create" or "create2".
struct BroadcastType {
  enum Kind : uint8_t { kCall, kCreate, kCreate2 };

  constexpr BroadcastType(Kind kind = kCall) : kind_(kind) {}
  constexpr operator Kind() const { return kind_; }

  static Result<BroadcastType> UnmarshalText(std::string_view text);
  std::string MarshalText() const { return String(); }
  std::string String() const;

 private:
  Kind kind_;
};

/// One transaction that a script wants sent.
struct Broadcast {
  Address From;  ///< The caller as the callee saw it.
  Address To;    ///< The called address, or that of the created contract.
  Bytes Input;   ///< Call data or init code.
  std::optional<U256> Value;
  Hash Salt;  ///< Zero but for a CREATE2.
  uint64_t GasUsed = 0;
  BroadcastType Type;
  uint64_t Nonce = 0;  ///< Of the sender; zero for a CREATE2.

  /// A digest of all but `GasUsed` and `Type`.
  Hash ID() const;

  bool operator==(const Broadcast&) const = default;
};

CV_RECORD(Broadcast, CV_CAMEL_FIELD(From), CV_CAMEL_FIELD(To), CV_CAMEL_FIELD(Input),
          CV_CAMEL_FIELD(Value), CV_CAMEL_FIELD(Salt), CV_CAMEL_FIELD(GasUsed),
          CV_CAMEL_FIELD(Type), CV_CAMEL_FIELD(Nonce));

/// Hears of each broadcast while the script still runs.
using BroadcastHook = std::function<void(Broadcast)>;

}  // namespace cv::script
