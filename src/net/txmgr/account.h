#pragma once

#include "base/context.h"
#include "chain/receipt.h"
#include "chain/transaction.h"
#include "net/eth/interfaces.h"

namespace cv::txmgr {

/// The account that a manager sends for, as the one that keeps its record knows it. The manager
/// asks it alone for the account's count, and tells it what becomes of each transaction. Any
/// thread may call it; sends call it at the same time.
class Account {
 public:
  virtual ~Account() = default;

  /// The account's count at the node's latest block. One that disagrees with what the account
  /// knows, a count that hasn't passed a nonce whose transaction it saw mined, is asked again
  /// (`AgreedCount`). Before it has seen one mined, the node's answer stands alone.
  virtual Result<uint64_t> Count(const Context& context) = 0;

  /// Hears of a version before the node is first handed it. A failure ends its send, and the
  /// version is not published.
  virtual Status Signed(const chain::Transaction& tx) = 0;

  /// Hears that the transaction at `nonce` was mined, and how.
  virtual void Mined(uint64_t nonce, const chain::Receipt& receipt) = 0;
};

/// How often a count that disagrees with the account is read in all.
inline constexpr int kCountReads = 3;

/// The count that `read` gives, read again at once while it hasn't passed `highest_mined`, the
/// highest nonce known mined, and the answers differ: a stale answer comes from a replica or a
/// cache that the next request seldom meets again. Two reads that agree stand, as does the last.
Result<uint64_t> AgreedCount(const std::function<Result<uint64_t>()>& read,
                             std::optional<uint64_t> highest_mined);

/// An account that knows only what its manager's sends saw mined, and reads its count from
/// `backend`, each request within `timeout`.
std::shared_ptr<Account> NodeAccount(std::shared_ptr<eth::Backend> backend, Address from,
                                     Duration timeout);

}  // namespace cv::txmgr
