/*
 * Checks when the progress report of a snapshot iteration contains an estimate of the time left.
 * Each case feeds progress into fresh statistics, advances a manual clock, and searches the
 * captured log; slots alone give no estimate, while counted accounts do.
 */
#include "state/snapshot/generate_stats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/manual_clock.h"

namespace cv::snapshot {
namespace {

using testing::HasSubstr;

Hash At(uint8_t first_byte) {
  Hash hash;
  hash[0] = first_byte;
  return hash;
}

TEST(GenerateStats, EstimatesOnceAnAccountIsCounted) {
  const Hash contract = At(0xc0);
  struct Case {
    const char* name;
    std::function<void(GenerateStats&)> progress;
    bool eta;
  };
  // At(0x80) lies halfway through the range of hashes. Only the presence of "eta=" is compared,
  // not the time it gives.
  const Case cases[] = {
      {"nothing counted", [](GenerateStats&) {}, false},
      {"only slots", [&](GenerateStats& s) { s.Progress(contract, At(0x80), 5); }, false},
      {"accounts at the start", [](GenerateStats& s) { s.Finish(Hash(), 3); }, true},
      {"accounts under way", [](GenerateStats& s) { s.Progress(Hash(), At(0x80), 3); }, true},
      {"a contract beside accounts at the start",
       [&](GenerateStats& s) {
         s.Finish(Hash(), 3);
         s.Progress(contract, At(0x80), 5);
       },
       true},
  };
  for (const Case& row : cases) {
    test::ManualClock clock;
    GenerateStats stats(clock);
    row.progress(stats);
    // The manual clock does not move by itself, so without this step no time would have passed
    // when the report is made.
    clock.Advance(std::chrono::seconds(2));

    const test::RootLogCapture logs;
    stats.Report();
    EXPECT_THAT(logs.Text(), HasSubstr("Iterating state snapshot")) << row.name;
    EXPECT_EQ(logs.Text().find("eta=") != std::string::npos, row.eta) << row.name;
  }
}

}  // namespace
}  // namespace cv::snapshot
