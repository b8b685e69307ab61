#include "support/process.h"

#include <csignal>

#include "support/matchers.h"
#include "support/peer.h"

namespace cv::test {
namespace {

using namespace std::chrono_literals;

TEST(Process, TakesASignalWhileAnotherThreadWaitsForIt) {
  Process sleeper({.Program = "sleep", .Args = {"30"}});
  auto ended = InBackground([&] { return sleeper.Wait(); });
  // The wait has begun, or begins soon after: the signal must reach the program either way.
  std::this_thread::sleep_for(100ms);
  sleeper.Signal(SIGTERM);
  ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(ended.get().ExitStatus, 128 + SIGTERM);
}

}  // namespace
}  // namespace cv::test
