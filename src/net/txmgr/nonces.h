#pragma once

#include <set>

#include "base/context.h"
#include "chain/transaction.h"

namespace cv::txmgr {

/// Hands out one account's nonces to sends that run at the same time.
///
/// A failed send may leave a gap, so the count is then read from the chain again; but not while
/// any send is in flight, whose transaction the next one would replace.
class Nonces {
 public:
  using Reader = std::function<Result<uint64_t>()>;
  using Signing = std::function<Result<chain::Transaction>(uint64_t nonce)>;

  /// Signs with the next nonce, which `read` gives if it isn't known. On success the nonce is in
  /// flight until `Finish`; on failure it stays the next one. With `keep_count`, a count that is
  /// merely in doubt is not read again.
  Result<chain::Transaction> SignWithNext(const Reader& read, const Signing& sign, bool keep_count);

  /// Waits until every lower nonce in flight has been published once.
  Status AwaitTurn(const Context& context, uint64_t nonce);

  /// Passes the turn on, whatever the node answered.
  void MarkPublished(uint64_t nonce);

  void Finish(uint64_t nonce, bool succeeded);

  /// Has the count read again as soon as that is safe.
  void Reset();

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<uint64_t> next_;
  bool in_doubt_ = false;
  size_t in_flight_ = 0;
  std::set<uint64_t> unpublished_;
};

}  // namespace cv::txmgr
