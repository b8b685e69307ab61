#pragma once

#include <array>

#include "base/bytes.h"
#include "base/hash.h"

namespace cv {

/// Keccak-256 of input that arrives in pieces. This is the original padding, not SHA-3's.
class KeccakState {
 public:
  KeccakState& Write(ByteView data);

  /// The digest of all that was written. The state starts afresh afterwards.
  Hash Finish();

 private:
  std::array<uint64_t, 25> lanes_{};
  size_t filled_ = 0;
};

/// Keccak-256 of the concatenation of its arguments.
template <class... More>
Hash Keccak256(ByteView data, const More&... more) {
  KeccakState state;
  state.Write(data);
  (state.Write(more), ...);
  return state.Finish();
}

}  // namespace cv
