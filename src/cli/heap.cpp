#include "cli/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace cv::cli {
namespace {

constexpr int kMegabyte = 1 << 20;

/// Only what is touched takes memory.
constexpr int kReserve = 128 * kMegabyte;

}  // namespace

void UseHugePages() {
  // All threads and all but the largest blocks share the one heap, which doesn't shrink.
  mallopt(M_ARENA_MAX, 1);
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

}  // namespace cv::cli
