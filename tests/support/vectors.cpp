/*
 * Parses a vector file as JSON, after decompressing it where needed.
 */
#include "support/vectors.h"

#include "base/output.h"

namespace cv::test {

json::Value LoadVectors(const Path& name) {
  return Must(json::Parse(Must(ReadDecompressed(VectorsDir() / name))));
}

}  // namespace cv::test
