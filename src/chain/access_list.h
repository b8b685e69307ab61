#pragma once

#include "base/address.h"
#include "base/hash.h"
#include "base/record.h"

namespace cv::chain {

struct AccessTuple {
  cv::Address Address;
  std::vector<Hash> StorageKeys;

  bool operator==(const AccessTuple&) const = default;
};

CV_RECORD(AccessTuple, CV_CAMEL_FIELD(Address).Required(), CV_CAMEL_FIELD(StorageKeys).Required());

/// The accounts and slots that a transaction pays to have warm from its start (EIP-2930).
using AccessList = std::vector<AccessTuple>;

/// The number of storage keys in the whole list.
inline size_t StorageKeys(const AccessList& list) {
  size_t count = 0;
  for (const AccessTuple& tuple : list) {
    count += tuple.StorageKeys.size();
  }
  return count;
}

}  // namespace cv::chain
