/*
 * Decodes an account from its slim bytes. No bytes give an absent account, and malformed ones an
 * error.
 */
#include "state/snapshot/snapshot.h"

#include "codec/rlp/decode.h"

namespace cv::snapshot {

Result<std::optional<chain::SlimAccount>> Snapshot::Account(const Hash& account) const {
  const Bytes blob = CV_TRY(AccountRLP(account));
  if (blob.empty()) {
    return std::nullopt;
  }
  return CV_TRY(rlp::DecodeBytes<chain::SlimAccount>(blob));
}

}  // namespace cv::snapshot
