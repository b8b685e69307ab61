#include "base/random.h"

#include <cerrno>

#include <sys/random.h>

namespace cv {

Status SystemRandom(ByteSpan out) {
  while (!out.empty()) {
    const ssize_t count = getrandom(out.data(), out.size(), 0);
    if (count >= 0) {
      out = out.subspan(count);
    } else if (errno != EINTR) {
      return SystemError("getrandom", errno);
    }
  }
  return {};
}

Result<FastRandom> FastRandom::From(const RandomSource& source) {
  std::array<uint8_t, sizeof(uint64_t)> seed{};
  CV_TRY(source(seed));
  return FastRandom(std::bit_cast<uint64_t>(seed));
}

FastRandom::FastRandom(uint64_t seed) {
  // Spreads the seed over the whole state. The four words differ, so the state is never all zeros,
  // which the generator could not leave.
  for (uint64_t& word : state_) {
    seed += 0x9e3779b97f4a7c15;
    uint64_t mixed = seed;
    mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9;
    mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111eb;
    word = mixed ^ (mixed >> 31);
  }
}

}  // namespace cv
