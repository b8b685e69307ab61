#pragma once

#include "net/txmgr/receipt_watcher.h"

namespace cv::txmgr {

/// Hands the versions of one transaction to the node, each at a higher price than the last.
class Publisher {
 public:
  /// `first` is the version that the transaction was first priced at, `tx` the one to publish.
  Publisher(const Sender& sender, SendState& state, ReceiptWatcher& watcher,
            chain::Transaction first, chain::Transaction tx)
      : sender_(sender),
        state_(state),
        watcher_(watcher),
        first_(std::move(first)),
        tx_(std::move(tx)) {}

  /// Publishes the current version, or its successor once the node has taken it or found it too
  /// cheap. A version that is too cheap is replaced at once, for as long as the fees can rise.
  /// Fails if the account refuses a version, which is then not published.
  Status Publish(const Context& context);

  const chain::Transaction& Current() const { return tx_; }
  int BumpCount() const { return bump_count_; }

 private:
  /// Whether the fees rose.
  bool Bump(const Context& context);

  /// Whether the node found the fees too low.
  Result<bool> Submit(const Context& context);

  const Sender& sender_;
  SendState& state_;
  ReceiptWatcher& watcher_;

  const chain::Transaction first_;
  chain::Transaction tx_;
  std::optional<Hash> announced_;  ///< The last version that the account was told of.
  bool bump_fees_ = false;
  int bump_count_ = 0;
};

}  // namespace cv::txmgr
