#include "evm/interpreter/memory.h"

#include <new>
#include <utility>

namespace cv::evm {
namespace {

constexpr size_t kPage = 4096;

/// One large frame must not keep its memory alive for good.
constexpr size_t kMaxReusedStore = 16384;

}  // namespace

bool Memory::Resize(uint64_t size) {
  if (size > limit_) {
    return false;
  }
  if (size > store_.size()) {
    try {
      store_.resize((size + kPage - 1) / kPage * kPage);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  size_ = std::max(size_, ToWordSize(size) * 32);
  return true;
}

Bytes Memory::Free() {
  Bytes store = std::move(store_);
  const size_t used = std::exchange(size_, 0);
  if (store.size() > kMaxReusedStore) {
    return {};
  }
  std::fill_n(store.begin(), used, 0);
  return store;
}

}  // namespace cv::evm
