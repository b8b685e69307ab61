#pragma once

#include <map>
#include <set>

#include "base/context.h"
#include "base/mutex.h"
#include "chain/transaction.h"
#include "deployer/state/state.h"

namespace cv::deployer {

/// Writes the whole record of signed transactions where the next run finds it.
using LedgerWriter = std::function<Status(const std::vector<RecordedTransaction>&)>;

/// Finds a transaction that the record knows by its hash and nonce alone, as a state of an earlier
/// version kept it; none where it can't be found.
using RecordLookup =
    std::function<Result<std::optional<chain::Transaction>>(const RecordedTransaction&)>;

/// The one record of every transaction that the deployer signed for a work directory, each
/// version written before the node is first handed it. Any thread may use it.
class Ledger {
 public:
  /// Takes the record that a state holds; `writer` keeps every change. Without a writer, as for a
  /// command that keeps no state, the record lives only as long as the ledger. A state of an
  /// earlier version kept the transactions of the one stage that it had not recorded by their
  /// hashes alone, and named no stage: they go to `unrecorded`, the first stage that the state
  /// lacks, which runs again from their nonces. That is written with the next change.
  void Open(std::vector<RecordedTransaction> recorded, LedgerWriter writer,
            std::string_view unrecorded = {});

  /// Records a version of a transaction of `stage`, unless it is recorded already, and writes the
  /// record. A version at a recorded nonce goes to the stage of the versions there that aren't
  /// dropped. A version that can't be recorded must not be published.
  Status Add(std::string_view stage, const chain::Transaction& tx);

  /// Marks the versions of `hashes` dropped, never to be published again, and writes the record.
  Status Drop(const std::set<Hash>& hashes);

  /// Marks every version at `nonces` that isn't dropped as one that its stage went on without, and
  /// writes the record. Nothing is published again at them, nor asked of the node.
  Status PassOver(const std::set<uint64_t>& nonces);

  /// Marks the last version of `stage` as one after which L1 refused what the stage made next,
  /// and writes the record: when the stage runs again, its scripts may make other transactions.
  Status MarkNextRefused(std::string_view stage);

  /// The recorded versions at `nonce`, oldest first, but for those dropped or passed over.
  std::vector<RecordedTransaction> At(uint64_t nonce) const;

  /// The first nonce of `stage`'s transactions, if any are recorded.
  std::optional<uint64_t> FirstNonceOf(std::string_view stage) const {
    return FirstNonceOf(stage, {});
  }

  /// The same, of the versions at nonces other than `passed_over`.
  std::optional<uint64_t> FirstNonceOf(std::string_view stage,
                                       const std::set<uint64_t>& passed_over) const;

  /// One past the highest nonce of a recorded version with its bytes, not dropped; zero if there is
  /// none.
  uint64_t End() const;

  std::vector<RecordedTransaction> All() const;

  /// Has `write` write the record as it stands while nothing is added to it, so that a writer of
  /// the whole state that asks for the record here never writes one older than `Add` wrote.
  Status WriteWith(const LedgerWriter& write) const;

  /// Every recorded version, in the order of their nonces: those with their bytes as decoded, and
  /// those that a state of an earlier version kept by their hashes alone as `lookup` finds them
  /// (none without a lookup).
  Result<std::vector<chain::Transaction>> Versions(const RecordLookup& lookup) const;

 private:
  /// Has `mark` change the versions that it gives true for, and writes the record if any changed.
  Status Mark(const std::function<bool(RecordedTransaction&)>& mark, std::string_view failure);

  mutable Mutex mutex_;
  std::vector<RecordedTransaction> recorded_ ABSL_GUARDED_BY(mutex_);
  LedgerWriter writer_ ABSL_GUARDED_BY(mutex_);
};

/// The transaction that `raw` holds.
Result<chain::Transaction> DecodeRecorded(const RecordedTransaction& recorded);

}  // namespace cv::deployer
