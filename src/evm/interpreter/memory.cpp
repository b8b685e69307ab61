#include "evm/interpreter/memory.h"

#include <new>
#include <utility>

namespace cv::evm {
namespace {

/// Zeroed ahead of need, as memory mostly grows a word at a time.
constexpr size_t kSpare = 1024;

/// Room that is only reserved costs no pages, so a generous factor saves copying for free.
constexpr size_t kGrowthFactor = 4;

/// One large frame must not keep its memory alive for good.
constexpr size_t kMaxReusedStore = 16384;

}  // namespace

bool Memory::ExtendStore(size_t size) try {
  if (size + kSpare > store_.capacity()) {
    store_.reserve(std::min(kGrowthFactor * size, limit_) + kSpare);
  }
  store_.resize(size + kSpare);
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

Bytes Memory::Free() {
  Bytes store = std::move(store_);
  const size_t used = std::exchange(size_, 0);
  price_ = 0;
  if (store.size() > kMaxReusedStore) {
    return {};
  }
  std::fill_n(store.begin(), used, 0);
  return store;
}

}  // namespace cv::evm
