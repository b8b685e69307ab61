#include "cli/tuning.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "base/tasks.h"

namespace cv::cli {
namespace {

constexpr int kMegabyte = 1 << 20;

/// Only what is touched takes memory.
constexpr int kReserve = 128 * kMegabyte;

/// Puts the next allocations on huge pages, where the system offers them.
void UseHugePages() {
  // All but the largest blocks come from the heap, which doesn't shrink.
  mallopt(M_MMAP_THRESHOLD, 32 * kMegabyte);
  mallopt(M_TRIM_THRESHOLD, 2 * kReserve);

  // One allocation makes the heap grow by the whole reserve.
  char* const begin = static_cast<char*>(sbrk(0));
  mallopt(M_TOP_PAD, kReserve);
  void* volatile block = malloc(kMegabyte);
  free(block);
  mallopt(M_TOP_PAD, kMegabyte);

  madvise(begin, static_cast<char*>(sbrk(0)) - begin, MADV_HUGEPAGE);
}

}  // namespace

void TuneForScripts() {
  // A deployment touches tens of megabytes just once: with small pages, a third of its time goes
  // on page faults.
  UseHugePages();

  // Its tries hash in milliseconds, so starting and waking the pool only adds a quarter to its
  // processor time.
  LimitParallelism(1);
}

}  // namespace cv::cli
