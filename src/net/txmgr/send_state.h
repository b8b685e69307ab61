#pragma once

#include <optional>
#include <set>

#include "base/clock.h"
#include "base/hash.h"
#include "net/txmgr/errors.h"

namespace cv::txmgr {

/// What the node has said of the versions of one transaction, and whether that ends its send.
class SendState {
 public:
  /// The count must not be zero. The time-out begins now.
  SendState(uint64_t safe_abort_nonce_too_low_count, Duration not_in_mempool_timeout,
            const Clock& clock);

  /// Takes note of the answer to a publication of a version with `gas`.
  void ProcessSendError(const Status& answer, uint64_t gas = 0);

  /// Takes note of how the node answered any request of this send; only the latest failure counts,
  /// and an answer since clears it. Pass none that failed because the send itself ended.
  void ProcessAnswer(const Status& answer);

  /// `failure`, naming the failure of the last request if the node failed it: a send that runs out
  /// of time has otherwise no word of why.
  Error Explain(const Error& failure) const;

  void TxMined(const Hash& version) { mined_.insert(version); }

  /// If a reorganisation undid the last mined version, "nonce too low" is counted afresh.
  void TxNotMined(const Hash& version);

  bool IsWaitingForConfirmation() const { return !mined_.empty(); }

  /// Whether the node answered the last publication that the nonce is used.
  bool WasLastNonceTooLow() const { return last_nonce_too_low_; }

  /// Whether the node holds a version or has mined one: the next nonce can then be published
  /// without a gap before it, and in the state that it was signed for. "nonce too low" alone
  /// doesn't tell: another transaction of the account may have taken the nonce.
  bool NodeHasNonce() const { return accepted_ || known_ || !mined_.empty(); }

  /// Why the send must give up, which it never must while a version is mined. If no version got
  /// into the pool in time, that names the node's last refusal.
  Status CriticalError() const;

 private:
  const uint64_t safe_abort_nonce_too_low_count_;
  const Clock& clock_;

  std::set<Hash> mined_;
  TimePoint mempool_deadline_;
  uint64_t nonce_too_low_count_ = 0;
  bool accepted_ = false;
  bool known_ = false;
  bool already_reserved_ = false;
  bool last_nonce_too_low_ = false;
  bool refused_for_long_ = false;  ///< The node asked for a longer pause than the tool makes.
  /// The gas limit of the version that the node last refused for it, as it takes none with it.
  std::optional<uint64_t> refused_gas_;
  std::optional<Error> last_refusal_;
  std::optional<Error> last_failure_;
};

}  // namespace cv::txmgr
