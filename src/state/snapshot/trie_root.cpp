/*
 * Computes trie roots by streaming flat accounts or slots through a stack trie, which needs its
 * keys in ascending order. A RootBuilder takes one Add for each leaf and a single Finish at the
 * end, which gives the root. Storage roots are checked in tasks beside the account loop, and the
 * state root is returned only after those tasks have passed.
 */
#include "state/snapshot/trie_root.h"

#include <thread>

#include "base/context.h"
#include "base/tasks.h"
#include "storage/trie_records.h"
#include "trie/stack_trie.h"

namespace cv::snapshot {
namespace {

constexpr std::chrono::seconds kProgressInterval(3);
constexpr std::chrono::seconds kReportInterval(8);

/// Reports at once, and then at intervals until the thread is stopped.
std::jthread StartReporter(const GenerateStats& stats) {
  stats.Report();
  return std::jthread([&stats](const std::stop_token& stop) {
    const Context context(stats.GetClock());
    // Cancelling the context wakes the sleep below, so a stop does not have to wait out the rest
    // of an interval.
    const std::stop_callback cancel(stop, [&] { context.Cancel(); });
    while (context.Sleep(kReportInterval)) {
      stats.Report();
    }
  });
}

trie::OnTrieNode NodeWriter(const Hash& owner, const RootOptions& options) {
  // Without a writer the trie gets no callback, and the root is still computed.
  if (options.Nodes == nullptr) {
    return nullptr;
  }
  return [owner, options](ByteView path, const Hash& hash, ByteView blob) {
    storage::WriteTrieNode(*options.Nodes, owner, path, hash, blob, options.Scheme);
  };
}

/// Feeds leaves to a stack trie, and tells the statistics of them.
class RootBuilder {
 public:
  RootBuilder(const Hash& owner, const RootOptions& options)
      : owner_(owner), stats_(options.Stats), trie_(NodeWriter(owner, options)) {
    if (stats_ != nullptr) {
      told_ = stats_->GetClock().Now();
      reporter_ = options.Report ? StartReporter(*stats_) : std::jthread();
    }
  }

  Status Add(const Hash& key, ByteView value) {
    CV_TRY(trie_.Update(key, value));
    ++untold_;
    // The exchange resets the count, so each leaf is told once. With leaves a second apart, the
    // first three wait, the fourth finds more than three seconds gone and tells its batch, and
    // Finish tells whatever is left.
    if (stats_ != nullptr && stats_->GetClock().Now() - told_ > kProgressInterval) {
      stats_->Progress(owner_, key, std::exchange(untold_, 0));
      told_ = stats_->GetClock().Now();
    }
    return {};
  }

  Hash Finish() {
    if (stats_ != nullptr) {
      stats_->Finish(owner_, untold_);
    }
    if (reporter_.joinable()) {
      // Assigning an empty thread stops the old one and joins it, so no periodic report can follow
      // the final one. After a failure Finish is not reached, and the destructor joins the thread
      // without a final report.
      reporter_ = {};
      stats_->ReportDone();
    }
    return trie_.Hash();
  }

 private:
  Hash owner_;
  GenerateStats* stats_;
  trie::StackTrie trie_;
  uint64_t untold_ = 0;
  TimePoint told_;
  std::jthread reporter_;
};

Status CheckStorageRoot(const LeafCallback& storage_root, const Hash& hash,
                        const chain::StateAccount& account) {
  const Hash computed = CV_TRY(storage_root(hash, account.CodeHash));
  if (computed != account.Root) {
    return Errorf("invalid subroot(path {:x}), want {:x}, have {:x}", hash, account.Root, computed);
  }
  return {};
}

}  // namespace

Result<Hash> GenerateTrieRoot(AccountIterator accounts, const LeafCallback& storage_root,
                              const RootOptions& options) {
  // Bounds the queue of checks, and the work that is done after one has failed.
  constexpr size_t kChecksAtOnce = 1024;

  RootBuilder builder(Hash(), options);
  TaskGroup checks;
  for (size_t count = 1; accounts.Next(); ++count) {
    const Hash hash = accounts.Hash();
    const chain::StateAccount account = CV_TRY(chain::FullAccount(accounts.Account()));
    CV_TRY(builder.Add(hash, chain::AccountRLP(account)));

    if (storage_root) {
      // The hash and the account are copied because they end with this turn of the loop, while the
      // task may still be running.
      checks.Run([&, hash, account] { return CheckStorageRoot(storage_root, hash, account); });
    }
    // With 2500 accounts this waits after 1024 and 2048, and the wait below the loop takes the
    // last 452.
    if (count % kChecksAtOnce == 0) {
      CV_TRY(checks.Wait());
    }
  }

  // Next also returns false when the iterator fails, and without this test the root of a partial
  // set would pass for the whole.
  CV_TRY(accounts.Error());
  CV_TRY(checks.Wait());
  return builder.Finish();
}

Result<Hash> GenerateTrieRoot(StorageIterator slots, const Hash& account,
                              const RootOptions& options) {
  RootBuilder builder(account, options);
  while (slots.Next()) {
    CV_TRY(builder.Add(slots.Hash(), slots.Slot()));
  }
  CV_TRY(slots.Error());
  return builder.Finish();
}

}  // namespace cv::snapshot
