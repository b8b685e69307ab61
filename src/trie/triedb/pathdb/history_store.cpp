/*
 * Stores histories in an ancient store, reads them back and drops them from either end. A history
 * is written from a diff layer as one metadata record plus four encoded parts, and reading
 * reverses that. Truncation first walks the metadata of the histories to be dropped, deletes the
 * state ids of their roots from the key-value store, and then cuts the ancient store. That order
 * matters, because the roots can be learned just as long as the records exist.
 */
#include "trie/triedb/pathdb/history_store.h"

#include "base/log/logger.h"
#include "storage/history_records.h"
#include "storage/state_records.h"
#include "trie/triedb/pathdb/errors.h"
#include "trie/triedb/pathdb/meters.h"

namespace cv::pathdb {
namespace {

/// Bounds the memory that a long run of metadata takes up.
constexpr uint64_t kMetasPerRead = 10'000;

/// The histories with ids above `Tail`, up to `Head`.
struct Span {
  uint64_t Tail = 0;
  uint64_t Head = 0;
};

// Both ends are valid targets: with a tail of 10 and a head of 100, 10 to 100 pass, while 9 and
// 101 fail.
Result<Span> SpanAround(const storage::AncientReader& histories, uint64_t target) {
  const uint64_t head = CV_TRY(histories.Ancients());
  const uint64_t tail = CV_TRY(histories.Tail());
  if (target < tail || target > head) {
    return Errorf("out of range, tail: {}, head: {}, target: {}", tail, head, target);
  }
  return Span{tail, head};
}

// The deletions gather in a batch that is written last, so a history that can't be read or decoded
// makes this fail before any id is deleted.
Status DeleteStateIDs(storage::KeyValueStore& disk, const storage::AncientReader& histories,
                      Span span) {
  const std::unique_ptr<storage::Batch> batch = disk.NewBatch();
  const auto forget = [&](const HistoryMeta& meta) {
    storage::DeleteStateID(*batch, meta.Root);
    return Status();
  };
  CV_TRY(CheckHistories(histories, span.Tail + 1, span.Head - span.Tail, forget));
  return batch->Write();
}

}  // namespace

Status WriteHistory(storage::AncientWriter& histories, const DiffLayer& layer) {
  // The values to restore come from the layer's state set, so a layer without one is refused
  // before anything is written.
  if (layer.States() == nullptr) {
    return ErrMissStates;
  }

  const TimePoint start = Clock::System().Now();
  const HistoryMeta meta{layer.Parent()->Root(), layer.Root(), layer.Block()};
  const EncodedStates states = CV_TRY(EncodeStates(*layer.States()));
  CV_TRY(storage::WriteStateHistory(histories, layer.StateID(), meta.Encode(), states.AccountIndex,
                                    states.StorageIndex, states.AccountData, states.StorageData));
  // Taken before the metering, so that it covers just the encoding and the write.
  const Duration elapsed = Clock::System().Now() - start;

  const int64_t data_size = std::ssize(states.AccountData) + std::ssize(states.StorageData);
  const int64_t index_size = std::ssize(states.AccountIndex) + std::ssize(states.StorageIndex);
  meters.HistoryDataBytes->Mark(data_size);
  meters.HistoryIndexBytes->Mark(index_size);
  meters.HistoryTime->Update(elapsed);
  log::Debug("Stored state history", "id", layer.StateID(), "block", layer.Block(), "data",
             StorageSize(data_size), "index", StorageSize(index_size), "elapsed",
             PrettyDuration{elapsed});
  return {};
}

Result<History> ReadHistory(const storage::AncientReader& histories, uint64_t id) {
  const Bytes meta = storage::ReadStateHistoryMeta(histories, id);
  // Empty metadata means that there is no such history. The other parts are not tested here, as it
  // is up to DecodeStates to accept or refuse them.
  if (meta.empty()) {
    return Errorf("state history not found {}", id);
  }

  History history{.Meta = CV_TRY(HistoryMeta::Decode(meta))};
  const EncodedStates states{.AccountIndex = storage::ReadStateAccountIndex(histories, id),
                             .StorageIndex = storage::ReadStateStorageIndex(histories, id),
                             .AccountData = storage::ReadStateAccountHistory(histories, id),
                             .StorageData = storage::ReadStateStorageHistory(histories, id)};
  history.States = CV_TRY(DecodeStates(states));
  return history;
}

Status CheckHistories(const storage::AncientReader& histories, uint64_t first_id, uint64_t count,
                      const std::function<Status(const HistoryMeta&)>& check) {
  // A count of 25,000 is read as 10,000, 10,000 and 5,000. Progress follows the number of records
  // received, not the number asked for, so a shorter batch leaves no gap in the ids.
  for (uint64_t done = 0; done < count;) {
    const std::vector<Bytes> metas = CV_TRY(storage::ReadStateHistoryMetaList(
        histories, first_id + done, std::min(count - done, kMetasPerRead)));
    for (const Bytes& meta : metas) {
      CV_TRY(check(CV_TRY(HistoryMeta::Decode(meta))));
    }
    done += metas.size();
  }
  return {};
}

// Cutting a head of 100 down to 90 deletes the state ids of histories 91 to 100 and gives 10.
// TruncateHead supplies the old head for that subtraction. A `head` equal to the present one
// changes nothing.
Result<uint64_t> TruncateFromHead(storage::KeyValueStore& disk, storage::AncientStore& histories,
                                  uint64_t head) {
  const Span held = CV_TRY(SpanAround(histories, head));
  if (head == held.Head) {
    return 0;
  }
  CV_TRY(DeleteStateIDs(disk, histories, {head, held.Head}));
  return CV_TRY(histories.TruncateHead(head)) - head;
}

// Here `tail` is the last id to go: moving a tail of 10 to 15 drops histories 11 to 15 and gives
// 5, with the old tail taken from TruncateTail.
Result<uint64_t> TruncateFromTail(storage::KeyValueStore& disk, storage::AncientStore& histories,
                                  uint64_t tail) {
  const Span held = CV_TRY(SpanAround(histories, tail));
  if (tail == held.Tail) {
    return 0;
  }
  CV_TRY(DeleteStateIDs(disk, histories, {held.Tail, tail}));
  return tail - CV_TRY(histories.TruncateTail(tail));
}

}  // namespace cv::pathdb
