#pragma once

#include <set>

#include "base/ask_again.h"
#include "base/context.h"
#include "base/mutex.h"
#include "chain/receipt.h"
#include "chain/transaction.h"
#include "net/eth/interfaces.h"

namespace cv::txmgr {

/// Which transaction holds a nonce of the account that its count has passed, where the node gives
/// no receipt of any version of ours there.
struct NonceHolder {
  enum Kind : uint8_t {
    kOurs,     ///< One of our versions, though the node gives no receipt of it.
    kAnother,  ///< One that we didn't sign: another sender of the same key used the nonce.
    /// The node can't tell: that is no evidence of another sender, nor is a receipt that the node
    /// doesn't give.
    kUntold,
  };
  Kind Holder = kUntold;
  std::optional<Hash> Tx;     ///< The holder, where the node names it,
  std::optional<Hash> Block;  ///< and the block in which the node named it.
};

/// The account that a manager sends for, as the one that keeps its record knows it. The manager
/// asks it alone for the account's count and for the nonces that a transaction waits behind, and
/// reports to it what becomes of each transaction: signed, published, mined or lost. Any thread
/// may call it; sends call it at the same time.
class Account {
 public:
  virtual ~Account() = default;

  /// The account's count at the node's latest block. One that disagrees with what the account
  /// knows, a count that hasn't passed a nonce whose transaction it saw mined, is asked again
  /// (`AgreedCount`). Before it has seen one mined, the node's answer stands alone.
  virtual Result<uint64_t> Count(const Context& context) = 0;

  /// Hears of a version before the node is first handed it. A failure ends its send, and the
  /// version is not published. The nonce is in flight from the first version that it takes until
  /// its send is mined or lost.
  virtual Status Signed(const chain::Transaction& tx) = 0;

  /// Hears, once a send, that the node holds a version of `tx`'s nonce: it took one, or mined one.
  virtual void Published(const chain::Transaction& tx) = 0;

  /// Hears that the send at `nonce` ended with its transaction mined, and how.
  virtual void Mined(uint64_t nonce, const chain::Receipt& receipt) = 0;

  /// Hears that the send at `nonce` ended without a receipt: whatever the node keeps of it, no
  /// send of the manager holds the nonce from then on.
  virtual void Lost(uint64_t nonce) = 0;

  /// The nonces from `count`, the account's count, up to `nonce` that no send in flight holds: a
  /// transaction at `nonce` waits behind them.
  virtual std::vector<uint64_t> Unheld(uint64_t nonce, uint64_t count) const = 0;

  /// Fails where `tx`, published before, is not to be published again, as one whose effect is on
  /// L1 already by another transaction, so that it could only fail there: its send ends with
  /// that. One that can't be told goes again.
  virtual Status MayPublishAgain(const Context& /*context*/, const chain::Transaction& /*tx*/) {
    return {};
  }

  /// Which transaction holds `nonce`, which the account's count has passed while the node gives no
  /// receipt of `versions`, the hashes of the versions of ours there: the one rule that the
  /// account's keeper has for it, which the manager asks before it ends a send as one whose nonce
  /// another took. A read that fails proves nothing.
  virtual Result<NonceHolder> HolderOf(const Context& context, uint64_t nonce,
                                       std::span<const Hash> versions) = 0;

  /// The receipt of `holder`, a version of ours that the node's blocks name (`HolderOf`) while the
  /// node gives no receipt of it by its hash, as one that keeps no index of transactions: as the
  /// keeper reads it in the block that holds it, while the node's chain holds that block. Nothing
  /// where it can't be read so.
  virtual Result<std::optional<chain::Receipt>> ReceiptOfHolder(const Context& /*context*/,
                                                                const NonceHolder& /*holder*/) {
    return std::optional<chain::Receipt>();
  }
};

/// What an account knows of its nonces in flight, from the manager's reports. Any thread may use
/// it. A nonce is sent by one send at a time.
class InFlight {
 public:
  void Signed(uint64_t nonce);
  void Ended(uint64_t nonce);
  std::vector<uint64_t> Unheld(uint64_t nonce, uint64_t count) const;

 private:
  mutable Mutex mutex_;
  std::set<uint64_t> nonces_ ABSL_GUARDED_BY(mutex_);
};

/// The count that `read` gives. One that hasn't passed `highest_mined`, the highest nonce known
/// mined, contradicts what the account saw, as the answer of a replica that lags or of a cache,
/// which a node behind a balancer may give several times in a row: it is read again after each
/// pause of the one schedule for asking again (`ReadPause`), `kReadAttempts` reads in all, until
/// one has passed that nonce. Where none does, the last stands, as after a reorganisation that
/// took the mined transaction out. A read that fails, and the end of `context`, end it.
Result<uint64_t> AgreedCount(const Context& context, const std::function<Result<uint64_t>()>& read,
                             std::optional<uint64_t> highest_mined);

/// An account that knows only what its manager's sends report, and reads its count from
/// `backend`, each request within `timeout`. It can't search the node's blocks: a nonce that the
/// node calls used while it gives no receipt of ours is another's to it.
std::shared_ptr<Account> NodeAccount(std::shared_ptr<eth::Backend> backend, Address from,
                                     Duration timeout);

}  // namespace cv::txmgr
