#pragma once

#include <map>
#include <optional>

#include <absl/container/btree_map.h>

#include "base/address.h"
#include "base/hash.h"
#include "base/json/writer.h"

namespace cv::chain {

/// An account's slots. In JSON, keys and values may be short and may lack their prefix.
struct Storage : absl::btree_map<Hash, Hash> {
  using btree_map::btree_map;

  void MarshalJSON(json::Writer& writer) const;
  Status UnmarshalJSON(const json::Value& value);
};

/// An account of a genesis document or a state dump.
struct Account {
  Bytes Code;
  chain::Storage Storage;
  std::optional<BigInt> Balance;  ///< JSON input must have one, and not a negative one.
  uint64_t Nonce = 0;
  Bytes PrivateKey;  ///< Of a test account. Never log it.

  void MarshalJSON(json::Writer& writer) const;
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const Account&) const = default;
};

/// The accounts that a chain begins with. References to them outlast insertions.
struct GenesisAlloc : std::map<Address, Account> {
  using map::map;

  void MarshalJSON(json::Writer& writer) const;

  /// Replaces all accounts, or on failure none. Addresses may lack their prefix.
  Status UnmarshalJSON(const json::Value& value);
};

}  // namespace cv::chain
