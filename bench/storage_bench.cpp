/*
 * Compares appending 32,768 items of 1 KiB to a freezer table with writing the same 32 MiB to a
 * plain file. The freezer gets all items of an iteration in one ModifyAncients call, the file gets
 * larger chunks and one sync, so the ratio shows the cost of handling items one at a time.
 */
#include <fcntl.h>

#include "storage/freezer/freezer.h"
#include "support/figures.h"
#include "support/temp_dir.h"

namespace cv::storage {
namespace {

constexpr uint64_t kItems = 32 << 10;
constexpr size_t kItemSize = 1 << 10;

/// The same bytes in writes of 1 MiB. Like the freezer's, they are on disk when an iteration ends.
void PlainFile(benchmark::State& state) {
  const test::TempDir dir;
  const Bytes chunk(1 << 20, 0x5a);
  File file = Must(File::Open(dir / "plain", O_WRONLY | O_CREAT));
  for (auto _ : state) {
    // 32,768 * 1,024 / 1,048,576 = 32 writes.
    for (uint64_t i = 0; i < kItems * kItemSize / chunk.size(); ++i) {
      Must(file.Write(chunk));
    }
    Must(file.Sync());
  }
}
BENCHMARK(PlainFile)->Iterations(2);

void FreezerAppend(benchmark::State& state) {
  const test::TempDir dir;
  const Bytes item(kItemSize, 0x5a);
  // Without compression, since an item of one repeated byte would shrink to almost nothing and the
  // two sides would no longer write the same amount.
  const auto freezer = Must(Freezer::Open({.Directory = dir.Name(),
                                           .MaxTableSize = UINT32_MAX,
                                           .Tables = {{.Name = "raw", .NoCompression = true}}}));
  // Counts on across iterations, so that the second one starts at item 32,768 and not at a number
  // already used.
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

const bench::Figure kAppend("freezer: append 1 KiB items / plain file, both synced at the end",
                            bench::Bound::kAtMost, 2, [] {
                              return bench::Seconds("FreezerAppend") / bench::Seconds("PlainFile");
                            });

}  // namespace
}  // namespace cv::storage
