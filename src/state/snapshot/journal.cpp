/*
 * Writes the layers from the disk layer up to a chosen root into one record of the store.
 * `Tree::Journal` begins the buffer and calls the top layer, and each diff layer calls the one
 * below before it adds itself. So generation is stopped and its progress saved before any diff is
 * encoded. A stale layer on the way fails the whole call.
 */
#include "base/log/logger.h"
#include "base/mutex.h"
#include "codec/rlp/encode.h"
#include "state/snapshot/diff_layer.h"
#include "state/snapshot/tree.h"
#include "storage/snapshot_records.h"

// The journal is a row of RLP items with no list around them: the version, the disk layer's root,
// and for each diff layer from the lowest up its root, destructions, accounts and slots.
namespace cv::snapshot {
namespace {

constexpr uint64_t kJournalVersion = 0;

using JournalDestruct = std::tuple<Hash>;
using JournalAccount = std::tuple<Hash, ByteView>;
using JournalStorage = std::tuple<Hash, std::vector<Hash>, std::vector<ByteView>>;

// Splits each account's map of slots into two lists, where a key and its value share an index.
// Empty values, which stand for deletions, are kept like the others. The values are views into
// `diff`, which must stay unchanged until they are encoded.
Status EncodeDiff(rlp::EncoderBuffer& out, const Diff& diff) {
  std::vector<JournalStorage> storage;
  for (const auto& [account, slots] : diff.Storage) {
    auto& [hash, keys, values] = storage.emplace_back();
    hash = account;
    for (const auto& [key, value] : slots) {
      keys.push_back(key);
      values.emplace_back(value);
    }
  }

  CV_TRY(
      rlp::Encode(out, std::vector<JournalDestruct>(diff.Destructs.begin(), diff.Destructs.end())));
  CV_TRY(rlp::Encode(out, std::vector<JournalAccount>(diff.Accounts.begin(), diff.Accounts.end())));
  return rlp::Encode(out, storage);
}

}  // namespace

Result<Hash> Tree::Journal(const Hash& root) {
  const WriterLock lock(mutex_);
  const std::shared_ptr<Layer> top = Find(root);
  if (!top) {
    return Errorf("snapshot [{:#x}] missing", root);
  }
  if (disk_->Root().IsZero()) {
    return Error("invalid disk root");
  }

  rlp::EncoderBuffer journal;
  journal.WriteUint64(kJournalVersion);
  journal.WriteBytes(disk_->Root());
  CV_TRY(top->Journal(journal));
  // Reached only if every layer succeeded. A failure before this writes no journal, though the
  // progress of generation may already have been saved.
  storage::WriteSnapshotJournal(*store_, journal.ToBytes());
  return disk_->Root();
}

Status DiskLayer::Journal(rlp::EncoderBuffer&) {
  // Generation has to stop before the marker is read below, so that the marker and the counters
  // belong to the same moment.
  const std::optional<GeneratorStats> stats = StopGeneration();
  if (stats) {
    stats->Log("Journalling in-progress snapshot", Root(), *Marker());
  }
  if (stale_) {
    return ErrSnapshotStale;
  }

  JournalProgress(*backend_->Store, Marker(), stats);
  log::Debug("Journalled disk layer", "root", Root());
  return {};
}

Status DiffLayer::Journal(rlp::EncoderBuffer& out) {
  CV_TRY(Below() ? Below()->Journal(out) : Origin()->Journal(out));
  if (stale_) {
    return ErrSnapshotStale;
  }

  out.WriteBytes(Root());
  CV_TRY(EncodeDiff(out, Changes()));
  log::Debug("Journalled diff layer", "root", Root(), "parent", Parent()->Root());
  return {};
}

}  // namespace cv::snapshot
