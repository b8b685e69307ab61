/*
 * Drives the metrics instruments on a manual clock, so that rates, samples and timers give exact
 * figures. Instruments depend on a global switch at the time they are made: the fixture turns it
 * on for each test and off afterwards. Taking a snapshot is part of the behaviour checked here, as
 * resetting kinds empty themselves when read.
 */
#include <cmath>

#include "base/json/encode.h"
#include "base/metrics/registry.h"
#include "support/manual_clock.h"
#include "support/matchers.h"

namespace cv::metrics {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

class Metrics : public testing::Test {
 protected:
  Metrics() { SetEnabled(true); }
  ~Metrics() override { SetEnabled(false); }

  test::ManualClock clock_;
  Registry registry_;
};

TEST_F(Metrics, SwitchReadsVariableAndArguments) {
  // Either source is enough: the argument wins over a variable of 0. Not every spelling counts, as
  // yes, a bare -- and --metrics=true leave the switch off.
  const std::tuple<std::string, std::string_view, bool> cases[] = {
      {"True", "", true},    {"yes", "--", false},          {"0", "-metrics", true},
      {"", "metrics", true}, {"", "--metrics=true", false},
  };
  for (const auto& [variable, argument, expected] : cases) {
    const auto environment = [value = variable](const std::string&) { return value; };
    EXPECT_EQ(Requested(environment, {&argument, 1}), expected) << variable << argument;
  }
}

TEST_F(Metrics, RegistryReportsLiveInstrumentsAndZerosForInertOnes) {
  const auto gauge = NewRegistered<Gauge>("gauge", registry_);
  gauge->Update(5);
  gauge->UpdateIfGt(3);
  // The name is taken, so this gauge works but is not the registered one: its 9 never shows and
  // the report stays at 5.
  NewRegistered<Gauge>("gauge", registry_)->Update(9);
  NewRegistered<Counter>("counter", registry_)->Dec(2);
  NewRegistered<Healthcheck>("health", registry_, []() -> Status { return ErrEOF; });
  SetEnabled(false);
  // Made while the switch is off, this counter takes its place in the registry but ignores the
  // increment.
  NewRegistered<Counter>("inert", registry_)->Inc(1);

  EXPECT_THAT(json::Marshal(registry_), Gives(R"({"counter":{"count":-2},"gauge":{"value":5},)"
                                              R"("health":{"error":"EOF"},"inert":{"count":0}})"));
  EXPECT_THAT(registry_.Register("gauge", gauge), FailsWith("duplicate metric: gauge"));
  EXPECT_EQ(GetOrRegisterMeter("meter", registry_), GetOrRegisterMeter("meter", registry_));
}

TEST_F(Metrics, MeterAveragesEveryFiveSecondsUntilUnregistered) {
  const auto meter = NewRegistered<Meter>("meter", registry_, clock_);
  meter->Mark(100);
  // Marks enter the rates only at a five-second tick, and none has passed. The first tick then
  // sets them to 100 / 5 = 20.
  EXPECT_EQ(meter->Snapshot().Rate1, 0);
  clock_.Advance(5s);
  EXPECT_DOUBLE_EQ(meter->Snapshot().Rate15, 20);

  // The clock is now at 12s, with a second tick at 10s that saw no marks.
  clock_.Advance(7s);
  meter->Mark(1);
  registry_.Unregister("meter");
  clock_.Advance(1h);
  // One empty tick shrinks the one-minute rate by exp(-5/60). The mean is 100 marks over 10s. The
  // late mark is counted but reaches no rate, and the hour after unregistering changes nothing.
  EXPECT_DOUBLE_EQ(meter->Snapshot().Rate1, 20 * std::exp(-1.0 / 12));
  EXPECT_DOUBLE_EQ(meter->Snapshot().RateMean, 10);
  EXPECT_EQ(meter->Snapshot().Count, 101);
}

TEST_F(Metrics, SamplesFavourRecentValues) {
  for (const size_t size : {0, 2}) {
    Histogram histogram(ResettingSample(std::make_unique<ExpDecaySample>(size, 0.015, clock_)));
    for (const int64_t value : {5, 6, 7, 8}) {
      // A day between values makes a newer one outweigh the older by so much that chance hardly
      // matters.
      clock_.Advance(24h);
      histogram.Update(value);
    }
    const SampleSnapshot sample = histogram.Snapshot();
    EXPECT_EQ(sample.Count(), 4);
    // Size 0 still keeps one value, the latest, and size 2 keeps the last two. Count covers all
    // four updates, kept or not.
    EXPECT_EQ(sample.Sum(), size == 0 ? 8 : 7 + 8);
    EXPECT_EQ(histogram.Snapshot().Count(), 0);
  }
}

TEST_F(Metrics, SamplesChooseByTheirSource) {
  const auto held = [&](uint8_t byte) {
    const RandomSource fixed = [byte](ByteSpan out) {
      std::ranges::fill(out, byte);
      return Status();
    };
    // With 100 values for 3 places, what is held depends on the random bytes. The same bytes must
    // give the same choice.
    ExpDecaySample sample(3, 0.015, clock_, fixed);
    for (int64_t value = 0; value < 100; ++value) {
      sample.Update(value);
    }
    return sample.Snapshot().Values();
  };
  EXPECT_EQ(held(7), held(7));
  EXPECT_NE(held(7), held(8));
}

TEST_F(Metrics, TimersDescribeTheirDurations) {
  Timer timer(clock_);
  ResettingTimer resetting(clock_);
  for (int i = 10; i > 0; --i) {
    // Nested, both timers see the same advance, from 10 down to 1.
    timer.Time([&] { resetting.Time([&] { clock_.Advance(Duration(i)); }); });
  }

  const SampleSnapshot sample = resetting.Snapshot();
  // A percentile sits at p * (n + 1) among the sorted values: 0.75 * 11 = 8.25 lies a quarter of
  // the way from 8 to 9. Positions below 1 or above 10 give the smallest or largest value.
  EXPECT_THAT(sample.Percentiles({0.01, 0.5, 0.75, 0.99}), ElementsAre(1, 5.5, 8.25, 10));
  EXPECT_DOUBLE_EQ(sample.Variance(), 8.25);
  EXPECT_EQ(resetting.Snapshot().Mean(), 0);
  EXPECT_EQ(timer.Snapshot().Durations.Values(), sample.Values());
  EXPECT_EQ(timer.Read().size(), 14);
}

}  // namespace
}  // namespace cv::metrics
