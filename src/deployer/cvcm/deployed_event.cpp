#include "deployer/cvcm/deployed_event.h"

#include <ranges>

#include "chain/signer.h"
#include "deployer/l1_reader.h"
#include "net/eth/client.h"
#include "net/retry.h"
#include "net/rpc/errors.h"

namespace cv::deployer::cvcm {
namespace {

using namespace std::chrono_literals;

/// How many answers a range that was refused waits before it is asked for again.
constexpr int kAnswersBeforeRetrial = 8;

/// The failure of a read that `asking` gave up on after `failure`, which says so where the tries
/// were used up rather than the context.
Error GaveUp(const Asking& asking, const Error& failure, const Error& ended) {
  return asking.Tries() >= kReadAttempts
             ? ErrorFrom(retry::FailedPermanently{asking.Tries(), failure}, {failure})
             : ended;
}

/// One read of the node, made again on the reader's schedule while it fails. `question` says
/// what is asked.
template <class Operation>
auto Read(const Context& context, std::string question, const Operation& operation)
    -> std::invoke_result_t<Operation, Context> {
  Asking asking(context, std::move(question));
  for (;;) {
    auto result = operation(ForRequest(context));
    if (result) {
      return result;
    }
    if (const Status again = asking.Again(result.error()); !again) {
      return GaveUp(asking, result.error(), again.error());
    }
  }
}

/// The topics of the event: its id unless it is anonymous, then one position for each indexed
/// input, and where in them the chain id and the deployer are.
struct Shape {
  std::vector<std::vector<Hash>> Topics;  ///< Only the id and the chain id are fixed.
  size_t DeployerAt = 0;
};

Result<Shape> ShapeOf(const abi::ABI& abi, const BigInt& chain_id) {
  const auto event = abi.Events.find("Deployed");
  if (event == abi.Events.end()) {
    return Errorf("the contracts manager declares no Deployed event");
  }

  Shape shape;
  if (!event->second.Anonymous) {
    shape.Topics.push_back({event->second.ID});
  }
  std::optional<size_t> chain_at;
  std::optional<size_t> deployer_at;
  for (const abi::Argument& input : event->second.Inputs) {
    if (!input.Indexed) {
      continue;
    }
    if (input.Name == "l2ChainId") {
      chain_at = shape.Topics.size();
    } else if (input.Name == "deployer") {
      deployer_at = shape.Topics.size();
    }
    shape.Topics.emplace_back();
  }
  if (!chain_at || !deployer_at) {
    return Errorf("the contracts manager's event {} does not index both l2ChainId and deployer",
                  event->second.Sig);
  }
  shape.Topics.at(*chain_at) = {BigToHash(chain_id)};
  shape.DeployerAt = *deployer_at;
  return shape;
}

}  // namespace

Status CheckDeployedEvent(const abi::ABI& abi) {
  CV_TRY(ShapeOf(abi, BigInt(0)));
  return {};
}

namespace {

/// Whether `log` is the event for the chain, of any deployer, from `manager` where one is named.
bool Fits(const Shape& shape, const chain::Log& log, const std::optional<Address>& manager) {
  if (log.Removed || (manager && log.Address != *manager) ||
      log.Topics.size() != shape.Topics.size()) {
    return false;
  }
  for (size_t position = 0; position < shape.Topics.size(); ++position) {
    const std::vector<Hash>& allowed = shape.Topics[position];
    if (!allowed.empty() && std::ranges::find(allowed, log.Topics[position]) == allowed.end()) {
      return false;
    }
  }
  return true;
}

/// The first block after which `manager` has code, found by halving the range. Each step rests on
/// answers that agree, so that one stale or flaky answer can't move where the search begins.
Result<uint64_t> FirstBlockWithCode(const Context& context, eth::Client& l1, const Address& manager,
                                    uint64_t head) {
  uint64_t low = 0;
  uint64_t high = head;
  while (low < high) {
    const uint64_t middle = low + (high - low) / 2;
    const bool code = CV_TRY(HoldsCodeAtNumber(context, l1, manager, middle),
                             "failed to get the code of the contracts manager at block {}", middle);
    if (!code) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

/// The transaction that emitted `log`, and who signed it: the sender is recovered from its
/// signature, not taken from the node.
Result<std::pair<chain::Transaction, Address>> SignedOf(const Context& context, eth::Client& l1,
                                                        const chain::Log& log) {
  eth::FoundTransaction found = CV_TRY(
      Read(context, fmt::format("transaction {}", log.TxHash),
           [&](const Context& request) { return l1.TransactionByHash(request, log.TxHash); }),
      "failed to get the transaction {}", log.TxHash);
  const Hash hash = CV_TRY(found.Tx.Hash());
  if (hash != log.TxHash) {
    return Errorf("the node gave transaction {} for {}", hash, log.TxHash);
  }

  const std::optional<BigInt> chain_id =
      found.Tx.Protected() ? std::optional(found.Tx.ChainId()) : std::nullopt;
  const Address sender = CV_TRY(chain::Sender(chain::LatestSignerForChainID(chain_id), found.Tx),
                                "failed to recover the sender of transaction {}", log.TxHash);
  return std::pair{std::move(found.Tx), sender};
}

/// The event as the receipt of its transaction holds it, from our deployer for the chain. A log
/// query is answered from an index of the node's own, which the receipt need not agree with.
Result<chain::Log> FromReceipt(const Context& context, eth::Client& l1, const Shape& shape,
                               const chain::Log& log, const Address& manager) {
  const chain::Receipt receipt = CV_TRY(
      Read(context, fmt::format("the receipt of transaction {}", log.TxHash),
           [&](const Context& request) { return l1.TransactionReceipt(request, log.TxHash); }),
      "failed to get the receipt of transaction {}", log.TxHash);
  if (receipt.Status != chain::ReceiptStatusSuccessful) {
    return Errorf("transaction {} failed, though the node gives its Deployed event", log.TxHash);
  }
  const auto found = std::ranges::find_if(receipt.Logs, [&](const chain::Log& entry) {
    return Fits(shape, entry, manager) &&
           entry.Topics.at(shape.DeployerAt) == log.Topics.at(shape.DeployerAt);
  });
  if (found == receipt.Logs.end()) {
    return Errorf(
        "the receipt of transaction {} holds no Deployed event of the chain, though the "
        "node's log query gives one",
        log.TxHash);
  }
  return *found;
}

/// The block range of the next log query, which halves when the node refuses it and grows back
/// while the node answers.
class Window {
 public:
  uint64_t Range() const { return range_; }

  /// False if the range is a single block already.
  bool Shrink() {
    if (range_ == 1) {
      return false;
    }
    refused_ = range_;
    range_ /= 2;
    answers_ = 0;
    return true;
  }

  /// Doubles the range, but to one that was refused only after a few answers since.
  void Grow() {
    const uint64_t wider = std::min(range_ * 2, kMaxLogRange);
    if (wider < refused_ || ++answers_ >= kAnswersBeforeRetrial) {
      range_ = wider;
      refused_ = wider < refused_ ? refused_ : UINT64_MAX;
    }
  }

 private:
  uint64_t range_ = kMaxLogRange;
  uint64_t refused_ = UINT64_MAX;
  int answers_ = 0;
};

/// Whether the node answered, and refused the query; a bounded node does so for a range that is
/// too wide. The transport's failures would not get better with a smaller range.
bool IsRefusal(const Error& error) { return error.As<rpc::JSONError>() != nullptr; }

/// Hands each log that `query` asks for, `whose` as the messages name them, to `visit`, the latest
/// first, from the block `last` down to `bottom`, until `visit` gives true. A range that the node
/// refuses is asked again narrower; a query that fails is asked again on the reader's schedule.
template <class Visit>
Status ScanDown(const Context& context, eth::Client& l1, eth::FilterQuery query,
                std::string_view whose, uint64_t bottom, uint64_t last, const Visit& visit) {
  Window window;
  std::optional<Asking> asking;  ///< For the query of one range, while the node fails it.
  while (true) {
    const uint64_t first = last - bottom >= window.Range() ? last - window.Range() + 1 : bottom;
    query.FromBlock = BigInt(first);
    query.ToBlock = BigInt(last);
    CV_TRY(context.Cause(), "failed to get {} logs of blocks {} to {}", whose, first, last);

    Result<std::vector<chain::Log>> logs = l1.FilterLogs(ForRequest(context), query);
    if (!logs && IsRefusal(logs.error()) && window.Shrink()) {
      continue;
    }
    if (!logs) {
      if (!asking) {
        asking.emplace(context, fmt::format("{} logs of blocks {} to {}", whose, first, last));
      }
      if (const Status again = asking->Again(logs.error()); !again) {
        return GaveUp(*asking, logs.error(), again.error())
            .Wrap(fmt::format("failed to get {} logs of blocks {} to {}", whose, first, last));
      }
      continue;
    }
    asking.reset();
    window.Grow();

    for (const chain::Log& log : std::views::reverse(*logs)) {
      if (CV_TRY(visit(log))) {
        return {};
      }
    }
    if (first == bottom) {
      return {};
    }
    last = first - 1;
  }
}

Result<uint64_t> LatestNumber(const Context& context, eth::Client& l1) {
  return CV_TRY(Read(context, "the latest block number",
                     [&](const Context& request) { return HeadNumber(request, l1); }),
                "failed to get the latest block number");
}

Result<DeployedEvents> Search(const Context& context, eth::Client& l1, const Shape& shape,
                              const eth::CallMsg& call) {
  const Address& manager = *call.To;
  const uint64_t last = CV_TRY(LatestNumber(context, l1));
  const uint64_t bottom = CV_TRY(FirstBlockWithCode(context, l1, manager, last));

  DeployedEvents events;
  const auto visit = [&](const chain::Log& log) -> Result<bool> {
    if (!Fits(shape, log, manager)) {
      return false;
    }
    const Address deployer = BytesToAddress(log.Topics.at(shape.DeployerAt));
    const auto [tx, sender] = CV_TRY(SignedOf(context, l1, log));
    const bool direct = tx.To() == call.To && sender == deployer;
    if (direct && sender == call.From && std::ranges::equal(tx.Data(), call.Data)) {
      events.Ours = CV_TRY(FromReceipt(context, l1, shape, log, manager));
      return true;
    }
    // A call of our deployer through another contract tells nothing of this one.
    if (direct || deployer != call.From) {
      events.Others.push_back(
          {.Tx = log.TxHash, .Deployer = deployer, .Input = direct ? tx.Data() : Bytes()});
    }
    return false;
  };
  CV_TRY(ScanDown(context, l1, {.Addresses = {manager}, .Topics = shape.Topics}, "the manager's",
                  bottom, last, visit));
  return events;
}

/// The failure of a search under `search`, which bounds `context`: where the bound ended it, it
/// says so.
Error Bounded(const Context& context, const Context& search, const Error& failure) {
  if (context.Err() && !search.Err()) {
    return failure.Wrap(
        fmt::format("the search did not end within {}", FormatDuration(kSearchBound)));
  }
  return failure;
}

}  // namespace

Result<bool> IsDeployedEvent(const abi::ABI& abi, const chain::Log& log, const Address& manager,
                             const BigInt& chain_id, const Address& deployer) {
  const Shape shape = CV_TRY(ShapeOf(abi, chain_id));
  return Fits(shape, log, manager) && log.Topics.at(shape.DeployerAt) == BytesToHash(deployer);
}

Result<DeployedEvents> FindDeployedEvent(const Context& context, eth::Client& l1,
                                         const abi::ABI& abi, const eth::CallMsg& call,
                                         const BigInt& chain_id) {
  const Shape shape = CV_TRY(ShapeOf(abi, chain_id));
  if (!call.To) {
    return Errorf("the contracts manager's deploy has no address");
  }

  const Context search = context.WithTimeout(kSearchBound);
  // The search asks again on the reader's schedule, each try one request.
  eth::Client once = l1.OneTryEach();
  Result<DeployedEvents> events = Search(search, once, shape, call);
  if (!events) {
    return Bounded(context, search, events.error());
  }
  return events;
}

Result<std::optional<ManagedDeployment>> FindOurDeployment(const Context& context, eth::Client& l1,
                                                           const abi::ABI& abi,
                                                           const Address& deployer,
                                                           const BigInt& chain_id, uint64_t from,
                                                           const Sameness& same) {
  Shape shape = CV_TRY(ShapeOf(abi, chain_id));
  shape.Topics.at(shape.DeployerAt) = {BytesToHash(deployer)};
  const Context search = context.WithTimeout(kSearchBound);
  eth::Client once = l1.OneTryEach();
  const uint64_t last = CV_TRY(LatestNumber(search, once));
  std::optional<ManagedDeployment> found;
  const auto visit = [&](const chain::Log& log) -> Result<bool> {
    if (!Fits(shape, log, std::nullopt)) {
      return false;
    }
    // Only the deployer's own call to the contract that emitted the event deployed the chain.
    const auto [tx, sender] = CV_TRY(SignedOf(search, once, log));
    if (sender != deployer || tx.To() != log.Address || !same(tx.Data())) {
      return false;
    }
    chain::Log event = CV_TRY(FromReceipt(search, once, shape, log, log.Address));
    found = ManagedDeployment{
        .Tx = log.TxHash, .Manager = log.Address, .Input = tx.Data(), .Event = std::move(event)};
    return true;
  };
  const Status scanned = ScanDown(search, once, {.Topics = shape.Topics}, "the chain's",
                                  std::min(from, last), last, visit);
  if (!scanned) {
    return Bounded(context, search, scanned.error());
  }
  return found;
}

}  // namespace cv::deployer::cvcm
