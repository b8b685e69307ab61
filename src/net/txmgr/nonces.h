#pragma once

#include <set>
#include <span>

#include "base/context.h"
#include "base/mutex.h"
#include "chain/transaction.h"
#include "net/txmgr/errors.h"

namespace cv::txmgr {

/// Nonces in ascending order as the runs that they make: "3, 5 to 7".
std::string NonceRuns(std::span<const uint64_t> nonces);

/// The same after the word for them: "nonce 7", "nonces 3, 5 to 7".
std::string NamedNonces(std::span<const uint64_t> nonces);

/// The account's count on the node is not the one that the transactions were made for: others of
/// the account were mined since they were made, or, if it is lower, the node lags.
struct CountMoved {
  uint64_t Expected = 0;
  uint64_t Count = 0;

  /// Whether the count has passed the one expected, which it can't go back from.
  bool HasPassed() const { return Count > Expected; }

  std::string String() const {
    return fmt::format(
        "the count on L1 is {}, but the transactions were made from nonce {}: {}", Count, Expected,
        HasPassed() ? "others of the account were mined since, so none was sent; run "
                      "apply again"
                    : "the node is behind the one that gave that count, so none was sent");
  }
};

/// Hands out one account's nonces to sends that run at the same time, and lets each be published
/// only once the node holds every lower one: a transaction behind a gap would wait in the node's
/// pool after its send has ended, and take the nonce of whatever is sent next. What is in flight,
/// and which nonces a transaction waits behind, is the account's to know (`Account::Unheld`).
///
/// A failed send may leave the count wrong, so it is then read from the chain again; but not while
/// any send runs, whose transaction the next one would replace.
class Nonces {
 public:
  using Reader = std::function<Result<uint64_t>()>;
  using Signing = std::function<Result<chain::Transaction>(uint64_t nonce)>;

  /// With `first`, nothing is signed until the count read is that.
  explicit Nonces(std::optional<uint64_t> first = std::nullopt) : expected_first_(first) {}

  /// Signs with the next nonce, which `read` gives if it isn't known. On success the nonce is in
  /// flight until `Finish`; on failure it stays the next one. With `keep_count`, a count that is
  /// merely in doubt is not read again.
  Result<chain::Transaction> SignWithNext(const Reader& read, const Signing& sign, bool keep_count);

  /// Signs with `nonce`, which the caller chose, and puts it in flight until `Finish`.
  Result<chain::Transaction> SignAt(uint64_t nonce, const Signing& sign);

  /// Puts `nonce` in flight until `Finish`, for a transaction that was signed before.
  void Claim(uint64_t nonce);

  /// Waits until the node holds every lower nonce in flight. Fails with `ErrEarlierNonceMissing`
  /// once the send of a lower one has ended without that.
  Status AwaitTurn(const Context& context, uint64_t nonce);

  /// Passes the turn on: the node took a version of the nonce, mined one, or has used the nonce.
  void MarkTaken(uint64_t nonce);

  /// Ends the nonce's flight. A failed send that the node never took leaves a gap, which no later
  /// nonce of this count may be published behind.
  void Finish(uint64_t nonce, bool succeeded);

  /// Has the count read again as soon as that is safe.
  void Reset();

 private:
  Mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<uint64_t> expected_first_ ABSL_GUARDED_BY(mutex_);
  std::optional<uint64_t> next_ ABSL_GUARDED_BY(mutex_);
  bool in_doubt_ ABSL_GUARDED_BY(mutex_) = false;
  size_t running_ ABSL_GUARDED_BY(mutex_) = 0;  ///< Sends between their nonce and `Finish`.
  std::set<uint64_t> untaken_ ABSL_GUARDED_BY(mutex_);
  std::optional<uint64_t> gap_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::txmgr
