#pragma once

#include "base/address.h"
#include "chain/state_account.h"

namespace cv::state {

class Database;

/// Reads the committed state at one root. For one thread at a time.
class Reader {
 public:
  virtual ~Reader() = default;

  /// An absent account, like an absent slot, is not a failure.
  virtual Result<std::optional<chain::StateAccount>> Account(const Address& address) = 0;
  virtual Result<Hash> Storage(const Address& address, const Hash& key) = 0;

  virtual std::unique_ptr<Reader> Copy() const = 0;
};

/// Reads through tries of its own. The backend must outlive it.
Result<std::unique_ptr<Reader>> NewTrieReader(const Hash& root, Database& database);

/// Gives the first answer that one of `readers` has, or else all their failures.
Result<std::unique_ptr<Reader>> NewMultiReader(std::vector<std::unique_ptr<Reader>> readers);

}  // namespace cv::state
