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

}  // namespace cv
