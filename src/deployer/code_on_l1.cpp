#include "deployer/code_on_l1.h"

#include "base/keccak.h"
#include "deployer/l1_node.h"

namespace cv::deployer {
namespace {

/// Enough reads of one address for two answers in a row to agree on a node whose answers are one
/// request behind: the first may be another's, the next two are its own.
constexpr int kSettleReads = 3;

/// An address that no key and no creation can reach, as the image of a hash, so that a node which
/// shows code there answers from something else.
Address NowhereBeside(const Address& address) {
  return BytesToAddress(Keccak256(Concat(AsBytes("no code can be here"), address)));
}

/// Whether `address` holds code in `block`, once two answers in a row agree; absent if none do.
Result<std::optional<bool>> SettledRead(const Context& context, eth::Client& l1,
                                        const Address& address, const PinnedBlock& block) {
  std::optional<bool> last;
  for (int read = 0; read < kSettleReads; ++read) {
    const Bytes code = CV_TRY(l1.CodeAtHash(ForRequest(context), address, block.Hash),
                              "failed to read the code at {}", address);
    if (last == !code.empty()) {
      return last;
    }
    last = !code.empty();
  }
  return std::nullopt;
}

/// One round of `HoldsCode`. Fails with what kept the answers from agreeing.
Result<bool> AgreedRead(const Context& context, eth::Client& l1, const Address& address,
                        const PinnedBlock& block) {
  const std::optional<bool> first = CV_TRY(SettledRead(context, l1, address, block));
  if (!first) {
    return Errorf("its answers on {} disagree", address);
  }
  const Address nowhere = NowhereBeside(address);
  const std::optional<bool> control = CV_TRY(SettledRead(context, l1, nowhere, block));
  if (!control) {
    return Errorf("its answers on {} disagree", nowhere);
  }
  if (*control) {
    return Errorf("it shows code at {}, where none can be", nowhere);
  }
  if (CV_TRY(SettledRead(context, l1, address, block)) != first) {
    return Errorf("its answers on {} changed from one read to the next", address);
  }
  return *first;
}

/// One try of `PinLatest`.
Result<PinnedBlock> PinOnce(const Context& context, eth::Client& l1, uint64_t at_least) {
  const uint64_t number =
      CV_TRY(l1.BlockNumber(ForRequest(context)), "failed to get the latest block number");
  // The reads go by the node's name of the block, which a header with fields that we don't know
  // doesn't hash to.
  const eth::ReportedHeader head = CV_TRY(
      l1.ReportedHeaderByNumber(ForRequest(context), eth::kLatest), "failed to get latest block");
  const PinnedBlock block = {.Number = head.Header.Number.Uint64(),
                             .Hash = head.Hash ? *head.Hash : CV_TRY(head.Header.Hash())};
  if (block.Number < std::max(number, at_least)) {
    return Errorf("the node's latest block is {}, before block {} that {}", block,
                  std::max(number, at_least),
                  at_least > number ? "our receipts name" : "it gives as its head");
  }
  return block;
}

}  // namespace

std::string PinnedBlock::String() const { return fmt::format("block {} ({})", Number, Hash); }

Result<PinnedBlock> PinLatest(const Context& context, eth::Client& l1, uint64_t at_least) {
  Result<PinnedBlock> block = PinOnce(context, l1, at_least);
  for (int attempt = 0; !block && attempt + 1 < kCheckAttempts; ++attempt) {
    CV_TRY(context.Sleep(CheckPause(attempt)));
    block = PinOnce(context, l1, at_least);
  }
  return block;
}

Result<bool> HoldsCode(const Context& context, eth::Client& l1, const Address& address,
                       const PinnedBlock& block) {
  Result<bool> round = AgreedRead(context, l1, address, block);
  for (int attempt = 0; !round && attempt + 1 < kCheckAttempts; ++attempt) {
    CV_TRY(context.Sleep(CheckPause(attempt)));
    round = AgreedRead(context, l1, address, block);
  }
  return round.map_error([&](const Error& error) {
    return Errorf("the L1 node gives no verdict on the code at {} in {} after {} tries: {}",
                  address, block, kCheckAttempts, error);
  });
}

CreatedCode ReadCreatedCode(const Context& checks, eth::Client& l1,
                            std::span<const Address> created, uint64_t mined_in) {
  struct Unsettled {
    Address At;
    int Empty = 0;  ///< Answers without code.
    Error Last;
  };
  std::vector<Unsettled> unsettled;
  for (const Address& address : created) {
    unsettled.push_back({.At = address, .Last = Errorf("not read")});
  }

  for (int attempt = 0; !unsettled.empty() && attempt < kCheckAttempts; ++attempt) {
    if (attempt > 0) {
      if (const Status slept = checks.Sleep(CheckPause(attempt - 1)); !slept) {
        for (Unsettled& address : unsettled) {
          address.Last = slept.error();
        }
        break;
      }
    }
    const Result<PinnedBlock> block = PinOnce(checks, l1, mined_in);
    if (!block) {
      for (Unsettled& address : unsettled) {
        address.Last = block.error();
      }
      continue;
    }
    std::erase_if(unsettled, [&](Unsettled& address) {
      const Result<Bytes> code = l1.CodeAtHash(ForRequest(checks), address.At, block->Hash);
      if (!code) {
        address.Last = code.error();
        return false;
      }
      if (code->empty()) {
        ++address.Empty;
        address.Last = Errorf("no code in {}", *block);
      }
      return !code->empty();
    });
  }

  // One answer without code may be a stale one, and decides nothing.
  CreatedCode found;
  for (Unsettled& address : unsettled) {
    if (address.Empty > 1) {
      found.Lacking.push_back(address.At);
    } else {
      found.Unread.emplace_back(address.At, std::move(address.Last));
    }
  }
  return found;
}

}  // namespace cv::deployer
