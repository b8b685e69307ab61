#pragma once

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "support/paths.h"

/// Skips the test where the published vectors are absent.
#define CV_REQUIRE_VECTORS()                              \
  if (!std::filesystem::exists(::cv::test::VectorsDir())) \
  GTEST_SKIP() << "no published vectors in " << ::cv::test::VectorsDir()

namespace cv::test {

/// A file of published vectors, such as "rlp/valid.json" or "kzg/blobs.json.gz".
json::Value LoadVectors(const Path& name);

}  // namespace cv::test
