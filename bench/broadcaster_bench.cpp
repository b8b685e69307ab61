/*
 * Times a stage of 1 or 50 transactions against a local Anvil node. The node, the connection and
 * the key are set up before the timed loop; an iteration then hooks all its transactions and makes
 * one Broadcast call for them together.
 */
#include "deployer/l1_access.h"
#include "support/anvil.h"
#include "support/figures.h"

namespace cv::deployer {
namespace {

/// Sends a stage's transactions to a real node, and waits until all are confirmed.
void Stage(benchmark::State& state) {
  const test::Anvil anvil;
  const Context context;
  const L1Node node = Must(ConnectL1(context, anvil.HTTP()));
  const L1Access l1 = Must(LiveL1Access(context, node, Must(crypto::HexToECDSA(anvil.Key())),
                                        node.ChainID, log::Logger()));

  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(); ++i) {
      l1.Broadcaster().Hook({.To = l1.Deployer});
    }
    Must(l1.Broadcaster().Broadcast(context, StageChecks(context.GetClock())).Err);
  }
}
BENCHMARK(Stage)->Arg(1)->Arg(50)->Iterations(1);

// If one transaction takes 1 s, 50 may take 2 s, which waiting for each in turn would far exceed.
const bench::Figure kFigure("sending: a stage of 50 / a stage of 1", bench::Bound::kAtMost, 2,
                            [] { return bench::Seconds("Stage/50") / bench::Seconds("Stage/1"); });

}  // namespace
}  // namespace cv::deployer
