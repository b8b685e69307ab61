#pragma once

#include <functional>

#include "storage/key_value.h"

namespace cv::snapshot {

/// An iterator of the store that can put back the entry which it has just read.
class HoldableIterator {
 public:
  /// Opens an iterator at a key that lacks its one byte of prefix.
  using Opener = std::function<std::unique_ptr<storage::Iterator>(ByteView start)>;

  HoldableIterator(Opener open, ByteView start) : open_(std::move(open)), entries_(open_(start)) {}

  Result<bool> Next() {
    if (std::exchange(held_, false) || entries_->Next()) {
      return true;
    }
    CV_TRY(entries_->Error());
    return false;
  }

  ByteView Key() const { return entries_->Key(); }
  ByteView Value() const { return entries_->Value(); }

  /// Makes `Next` give the current entry, if there is one, once more.
  void Hold() { held_ = !Key().empty(); }

  /// Goes on from the same place with a fresh iterator, so that the store can drop the old view.
  /// One that has ended stays so, and never meets what was written since.
  Status Reopen() {
    if (CV_TRY(Next())) {
      entries_ = open_(Key().subspan(1));
    } else {
      entries_->Release();
    }
    return {};
  }

 private:
  Opener open_;
  std::unique_ptr<storage::Iterator> entries_;
  bool held_ = false;
};

}  // namespace cv::snapshot
