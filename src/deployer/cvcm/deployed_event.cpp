#include "deployer/cvcm/deployed_event.h"

#include <ranges>

#include "deployer/l1_node.h"
#include "net/eth/client.h"
#include "net/rpc/errors.h"

namespace cv::deployer::cvcm {
namespace {

/// The topics that select the event: its id unless it is anonymous, then one position for each
/// indexed input, of which only the chain id and the deployer are fixed.
Result<std::vector<std::vector<Hash>>> TopicsOf(const abi::Event& event, const BigInt& chain_id,
                                                const Address& deployer) {
  std::vector<std::vector<Hash>> topics;
  if (!event.Anonymous) {
    topics.push_back({event.ID});
  }

  const std::map<std::string, Hash> fixed = {{"l2ChainId", BigToHash(chain_id)},
                                             {"deployer", BytesToHash(deployer)}};
  size_t matched = 0;
  for (const abi::Argument& input : event.Inputs) {
    if (!input.Indexed) {
      continue;
    }
    const auto value = fixed.find(input.Name);
    matched += value != fixed.end() ? 1 : 0;
    topics.push_back(value != fixed.end() ? std::vector{value->second} : std::vector<Hash>{});
  }
  if (matched != fixed.size()) {
    return Errorf("the contracts manager's event {} does not index both l2ChainId and deployer",
                  event.Sig);
  }
  return topics;
}

/// The first block after which `manager` has code, found by halving the range. A node that refuses
/// to tell for old blocks, as one that prunes their state, leaves the search at the first block; a
/// failure to reach the node fails it.
Result<uint64_t> FirstBlockWithCode(const Context& context, eth::Client& l1, const Address& manager,
                                    uint64_t head) {
  uint64_t low = 0;
  uint64_t high = head;
  while (low < high) {
    CV_TRY(context.Cause());
    const uint64_t middle = low + (high - low) / 2;
    const Result<Bytes> code = l1.CodeAt(ForRequest(context), manager, BigInt(middle));
    if (!code && code.error().As<rpc::JSONError>() != nullptr) {
      return 0;
    }
    const Bytes& found =
        CV_TRY(code, "failed to get the code of the contracts manager at block {}", middle);
    if (found.empty()) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

/// Whether the transaction that emitted `log` is `call`.
Result<bool> MadeBy(const Context& context, eth::Client& l1, const chain::Log& log,
                    const eth::CallMsg& call) {
  const eth::FoundTransaction found = CV_TRY(l1.TransactionByHash(ForRequest(context), log.TxHash),
                                             "failed to get the transaction {}", log.TxHash);
  return found.Tx.To() == call.To && std::ranges::equal(found.Tx.Data(), call.Data);
}

}  // namespace

Result<std::optional<chain::Log>> FindDeployedEvent(const Context& context, eth::Client& l1,
                                                    const abi::ABI& abi, const eth::CallMsg& call,
                                                    const BigInt& chain_id) {
  const auto event = abi.Events.find("Deployed");
  if (event == abi.Events.end()) {
    return Errorf("the contracts manager declares no Deployed event");
  }
  if (!call.To) {
    return Errorf("the contracts manager's deploy has no address");
  }
  std::vector<std::vector<Hash>> topics = CV_TRY(TopicsOf(event->second, chain_id, call.From));
  eth::FilterQuery query = {.Addresses = {*call.To}, .Topics = std::move(topics)};

  uint64_t range = kMaxLogRange;
  uint64_t last =
      CV_TRY(l1.BlockNumber(ForRequest(context)), "failed to get the latest block number");
  const uint64_t bottom = CV_TRY(FirstBlockWithCode(context, l1, *call.To, last));
  while (true) {
    CV_TRY(context.Cause());
    const uint64_t first = last - bottom >= range ? last - range + 1 : bottom;
    query.FromBlock = BigInt(first);
    query.ToBlock = BigInt(last);

    // A node that bounds its queries answers with an error of its own; the transport's failures
    // would not get better with a smaller range.
    const Result<std::vector<chain::Log>> logs = l1.FilterLogs(ForRequest(context), query);
    if (!logs && range > 1 && logs.error().As<rpc::JSONError>() != nullptr) {
      range /= 2;
      continue;
    }
    const std::vector<chain::Log>& found =
        CV_TRY(logs, "failed to get the manager's logs of blocks {} to {}", first, last);
    for (const chain::Log& log : std::views::reverse(found)) {
      if (CV_TRY(MadeBy(context, l1, log, call))) {
        return log;
      }
    }
    if (first == bottom) {
      return std::nullopt;
    }
    last = first - 1;
  }
}

}  // namespace cv::deployer::cvcm
