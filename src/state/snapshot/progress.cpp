/*
 * Saves, logs and projects the progress of generation. `JournalProgress` packs the marker and the
 * counters into one RLP record, and `Log` writes such figures for people. The remaining time comes
 * from `EstimateTime`, on the assumption that hashes are spread evenly.
 */
#include "state/snapshot/progress.h"

#include "base/log/logger.h"
#include "base/storage_size.h"
#include "codec/rlp/encode.h"
#include "storage/snapshot_records.h"

namespace cv::snapshot {
namespace {

struct JournalGenerator {
  bool Wiping = false;
  bool Done = false;
  Bytes Marker;
  uint64_t Accounts = 0;
  uint64_t Slots = 0;
  uint64_t Storage = 0;
};

CV_RECORD(JournalGenerator, CV_FIELD(Wiping), CV_FIELD(Done), CV_FIELD(Marker), CV_FIELD(Accounts),
          CV_FIELD(Slots), CV_FIELD(Storage));

// An absent marker means done and an empty one means not begun, so both are dealt with before the
// bytes are cut. Any other marker must hold at least one whole hash.
std::string Describe(const Marker& marker) {
  if (!marker || marker->empty()) {
    return marker ? "empty" : "done";
  }
  const ByteView slot = ByteView(*marker).subspan(HashLength);
  const std::string account = hex::Encode(ByteView(*marker).first(HashLength));
  return slot.empty() ? account : account + ":" + hex::Encode(slot);
}

}  // namespace

void GeneratorStats::Log(std::string_view message, const Hash& root, ByteView marker) const {
  std::vector<log::Attr> attrs;
  const auto add = [&](const char* key, const auto& value) {
    attrs.push_back({key, log::ValueOf(value)});
  };

  if (!root.IsZero()) {
    add("root", root);
  }
  if (marker.size() > HashLength) {
    add("in", BytesToHash(marker.first(HashLength)));
  }
  if (!marker.empty()) {
    add("at", BytesToHash(marker));
  }
  add("accounts", Accounts);
  add("slots", Slots);
  add("storage", StorageSize(Storage));
  add("dangling", Dangling);
  add("elapsed", PrettyDuration{Elapsed()});
  // Only the first eight bytes of the marker count. One that begins with 0x40 and then zeros is a
  // quarter of the way, so after one hour about three more are expected. At zero there is nothing
  // to project from.
  if (const uint64_t done = marker.empty() ? 0 : PositionOf(marker); done > 0) {
    add("eta", PrettyDuration{EstimateTime(done, UINT64_MAX - done, Elapsed())});
  }
  log::Root().Write(log::LevelInfo, message, std::move(attrs));
}

void JournalProgress(storage::KeyValueWriter& db, const Marker& marker,
                     const std::optional<GeneratorStats>& stats) {
  // Absent and empty markers are both stored as empty bytes, and only `Done` tells them apart.
  JournalGenerator record{.Done = !marker, .Marker = marker.value_or(Bytes())};
  if (stats) {
    record.Accounts = stats->Accounts;
    record.Slots = stats->Slots;
    record.Storage = stats->Storage;
  }
  log::Debug("Journalled generator progress", "progress", Describe(marker));
  storage::WriteSnapshotGenerator(db, Must(rlp::EncodeToBytes(record)));
}

Duration EstimateTime(uint64_t done, uint64_t left, Duration elapsed) {
  using std::chrono::milliseconds;
  // The most milliseconds that still fit into a `Duration`; a longer estimate is cut to this.
  constexpr uint64_t kLongest = Duration::max() / milliseconds(1);

  const uint64_t spent = elapsed / milliseconds(1);
  // The last addition keeps the speed above zero, and the cap keeps that addition from wrapping
  // round. With 1000 done in 9 ms the speed is 1000 / 10 + 1 = 101, so 5000 left take 49 ms.
  const uint64_t speed = std::min(done / (spent + 1), UINT64_MAX - 1) + 1;
  return milliseconds(std::min(left / speed, kLongest));
}

}  // namespace cv::snapshot
