/*
 * Times a stage of 1 or 50 transactions sent through a transaction manager to a local Anvil node,
 * until each has its receipt. The manager is set up once, before the timed loop.
 */
#include "net/eth/client.h"
#include "net/txmgr_config.h"
#include "support/anvil.h"
#include "support/figures.h"

namespace cv::txmgr {
namespace {

/// Hands a stage's transactions to a real node, and waits until all are confirmed.
void Stage(benchmark::State& state) {
  const test::Anvil anvil;
  const Context context;
  const auto manager = Must(SimpleTxManager::FromConfig(
      "bench", log::Logger(), std::make_shared<NoopTxMetrics>(),
      test::ManagerConfig(Must(eth::Client::Dial(context, anvil.HTTP())), test::Anvil::kChainID,
                          Must(crypto::HexToECDSA(anvil.Key())))));

  for (auto _ : state) {
    std::vector<std::future<SendResponse>> sends(state.range());
    // All sends start before any is waited for. Calling get() in this loop would send them one by
    // one, and the time would grow with their number.
    for (std::future<SendResponse>& send : sends) {
      // A plain transfer to the sender itself, which uses just Ethereum's base cost of 21,000 gas.
      send = manager->SendAsync(context, {.To = manager->From(), .GasLimit = 21'000});
    }
    for (std::future<SendResponse>& send : sends) {
      Must(send.get().Receipt);
    }
  }
}
BENCHMARK(Stage)->Arg(1)->Arg(50)->Iterations(1);

const bench::Figure kFigure("sending: a stage of 50 / a stage of 1", bench::Bound::kAtMost, 2,
                            [] { return bench::Seconds("Stage/50") / bench::Seconds("Stage/1"); });

}  // namespace
}  // namespace cv::txmgr
