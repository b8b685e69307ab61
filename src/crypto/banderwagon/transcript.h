#pragma once

#include "crypto/banderwagon/point.h"
#include "crypto/digests.h"

namespace cv::banderwagon {

/// What a prover has said so far, from which both sides derive the verifier's challenges.
class Transcript {
 public:
  explicit Transcript(std::string_view protocol) : said_(CopyBytes(AsBytes(protocol))) {}

  void Add(const Point& point) { Append(said_, point.Encode()); }
  void Add(const Scalar& scalar) { Append(said_, scalar.ToU256().Bytes32()); }

  Scalar Challenge() {
    const Hash digest = crypto::Sha256(said_);
    said_ = CopyBytes(digest);
    return Scalar(digest.ToU256());
  }

 private:
  Bytes said_;
};

}  // namespace cv::banderwagon
