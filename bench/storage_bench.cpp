#include <fcntl.h>

#include "storage/freezer/freezer.h"
#include "support/figures.h"
#include "support/temp_dir.h"

namespace cv::storage {
namespace {

constexpr uint64_t kItems = 32 << 10;
constexpr size_t kItemSize = 1 << 10;

/// Writes of 1 MiB, with a sync after as many of them as the argument says.
void PlainFile(benchmark::State& state) {
  const test::TempDir dir;
  const Bytes chunk(1 << 20, 0x5a);
  File file = Must(File::Open(dir / "plain", O_WRONLY | O_CREAT));
  for (auto _ : state) {
    for (uint64_t i = 1; i <= kItems * kItemSize / chunk.size(); ++i) {
      Must(file.Write(chunk));
      if (i % state.range() == 0) {
        Must(file.Sync());
      }
    }
  }
}
BENCHMARK(PlainFile)->Arg(2)->Arg(32)->Iterations(2);

void FreezerAppend(benchmark::State& state) {
  const test::TempDir dir;
  const Bytes item(kItemSize, 0x5a);
  const auto freezer = Must(Freezer::Open({.Directory = dir.Name(),
                                           .MaxTableSize = UINT32_MAX,
                                           .Tables = {{.Name = "raw", .NoCompression = true}}}));
  uint64_t next = 0;
  for (auto _ : state) {
    Must(freezer->ModifyAncients([&](AncientWriteOp& batch) -> Status {
      for (uint64_t i = 0; i < kItems; ++i) {
        CV_TRY(batch.AppendRaw("raw", next++, item));
      }
      return {};
    }));
  }
}
BENCHMARK(FreezerAppend)->Iterations(2);

using bench::Bound;
using bench::Seconds;

// The freezer syncs its data and its index every 2 MiB.
const bench::Figure kFigures[] = {
    {"freezer: append 1 KiB items / plain file, synced every 2 MiB", Bound::kAtMost, 2,
     [] { return Seconds("FreezerAppend") / Seconds("PlainFile/2"); }},
    {"freezer: append 1 KiB items / plain file, synced once", Bound::kAtMost, 2,
     [] { return Seconds("FreezerAppend") / Seconds("PlainFile/32"); }},
};

}  // namespace
}  // namespace cv::storage
