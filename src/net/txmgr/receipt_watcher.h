#pragma once

#include "net/txmgr/send_state.h"
#include "net/txmgr/sender.h"

namespace cv::txmgr {

/// Looks for the receipts of all versions of one transaction, of which at most one can be mined.
class ReceiptWatcher {
 public:
  /// What one round of queries found.
  struct Findings {
    /// Where a query failed, the node's last answer for that version stands.
    std::optional<chain::Receipt> Mined;
    bool IsConfirmed = false;

    /// Whether the node answered every query.
    bool IsComplete = true;
  };

  ReceiptWatcher(const Sender& sender, SendState& state) : sender_(sender), state_(state) {}

  /// Adds a version that is about to be sent, unless it is watched already.
  void Watch(const chain::Transaction& tx, TimePoint now);

  /// Asks for each version's receipt, and tells the send's state which are mined.
  Findings Poll(const Context& context);

  /// The hashes of the versions handed to the node, in the order they were made.
  std::vector<cv::Hash> Hashes() const;

  /// Records the end of the watch: `receipt` is that of the confirmed version, if any.
  void Report(const Result<chain::Receipt>& receipt, TimePoint now) const;

 private:
  struct Version {
    cv::Hash Hash;
    log::Logger Log;
    TimePoint Sent;
    std::optional<chain::Receipt> Receipt;
  };

  /// Absent while the version is in no block. `context` is the send's; the query has a time-out
  /// of its own.
  Result<std::optional<chain::Receipt>> QueryReceipt(const Context& context, const Hash& hash);
  /// Whether the node's chain holds the block of `receipt`, as `Config::InChain` says.
  Result<bool> InChain(const Context& context, const chain::Receipt& receipt) const;
  bool IsConfirmed(const Context& context, const Hash& hash, const chain::Receipt& receipt) const;

  const Sender& sender_;
  SendState& state_;
  std::vector<Version> versions_;
};

}  // namespace cv::txmgr
