/*
 * Fills a registry with the instruments of chain processing, one call for each kind of instrument,
 * through a helper that builds the full name and registers it.
 */
#include "evm/chain_metrics.h"

namespace cv::evm {
namespace {

template <class Instrument>
void Register(metrics::Registry& registry, std::initializer_list<std::string> names) {
  for (const std::string& name : names) {
    // The prefix is added here and not in the lists, so "head/block" is registered as
    // "chain/head/block", and a name in a list must not carry it already.
    metrics::NewRegistered<Instrument>("chain/" + name, registry);
  }
}

}  // namespace

void RegisterChainMetrics(metrics::Registry& registry) {
  Register<metrics::Gauge>(
      registry, {"head/block", "head/header", "head/receipt", "head/finalized", "head/safe"});
  Register<metrics::GaugeInfo>(registry, {"info"});
  Register<metrics::ResettingTimer>(
      registry, {"account/reads", "account/hashes", "account/updates", "account/commits",
                 "storage/reads", "storage/updates", "storage/commits", "account/single/reads",
                 "storage/single/reads", "snapshot/commits", "triedb/commits", "inserts",
                 "validation", "crossvalidation", "execution", "write"});
  Register<metrics::Meter>(registry,
                           {"reorg/executes", "reorg/add", "reorg/drop", "prefetch/interrupts"});
  Register<metrics::Timer>(registry, {"prefetch/executes"});
}

}  // namespace cv::evm
