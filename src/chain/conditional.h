#pragma once

#include <map>
#include <optional>

#include "base/address.h"
#include "base/hash.h"
#include "base/json/writer.h"

namespace cv::chain {

/// What an account's storage must hold: a whole root or, if there is none, single slots.
struct KnownAccount {
  std::optional<Hash> StorageRoot;
  std::map<Hash, Hash> StorageSlots;

  /// The root as a string, or the slots as an object.
  void MarshalJSON(json::Writer& writer) const;
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const KnownAccount&) const = default;
};

using KnownAccounts = std::map<Address, KnownAccount>;

/// The conditions under which a transaction may be included. All bounds are inclusive.
struct TransactionConditional {
  chain::KnownAccounts KnownAccounts;
  std::optional<BigInt> BlockNumberMin;
  std::optional<BigInt> BlockNumberMax;
  std::optional<uint64_t> TimestampMin;
  std::optional<uint64_t> TimestampMax;

  /// Refuses bounds that no block can meet.
  Status Validate() const;

  /// The number of lookups that checking the conditions takes.
  size_t Cost() const;

  void MarshalJSON(json::Writer& writer) const;

  /// Refuses unknown keys.
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const TransactionConditional&) const = default;
};

}  // namespace cv::chain
