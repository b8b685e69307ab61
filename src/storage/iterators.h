#pragma once

#include "storage/key_value.h"

namespace cv::storage {

/// Passes every call on to another iterator; an adapter overrides what it changes.
class ForwardingIterator : public Iterator {
 public:
  explicit ForwardingIterator(std::unique_ptr<Iterator> inner) : inner_(std::move(inner)) {}

  bool Next() override { return inner_->Next(); }
  ByteView Key() const override { return inner_->Key(); }
  ByteView Value() const override { return inner_->Value(); }
  Status Error() const override { return inner_->Error(); }
  void Release() override { inner_->Release(); }

 private:
  std::unique_ptr<Iterator> inner_;
};

/// Skips the entries whose key has any other length than the given one.
class KeyLengthIterator final : public ForwardingIterator {
 public:
  KeyLengthIterator(std::unique_ptr<Iterator> inner, size_t key_length)
      : ForwardingIterator(std::move(inner)), key_length_(key_length) {}

  bool Next() override {
    while (ForwardingIterator::Next()) {
      if (Key().size() == key_length_) {
        return true;
      }
    }
    return false;
  }

 private:
  size_t key_length_;
};

}  // namespace cv::storage
