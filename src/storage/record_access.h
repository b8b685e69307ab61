#pragma once

#include "base/log/logger.h"
#include "storage/key_value.h"

// What the accessors of all records share.
namespace cv::storage {

/// The value of `result`. A failure is logged as `message` and ends the process.
template <class T>
T OrExit(Result<T> result, std::string_view message) {
  if (!result) {
    log::Crit(message, "err", result.error());
  }
  return Must(std::move(result));
}

inline Bytes ReadOrEmpty(const KeyValueReader& db, ByteView key) {
  return db.Get(key).value_or(Bytes());
}

}  // namespace cv::storage
