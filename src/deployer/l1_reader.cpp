#include "deployer/l1_reader.h"

#include "base/keccak.h"
#include "base/log/logger.h"
#include "deployer/l1_node.h"
#include "net/rpc/errors.h"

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

/// Reads the code at an address in the block that a question is about.
using CodeRead = std::function<Result<Bytes>(const Address&)>;

/// Whether `address` holds code, once two answers in a row agree; absent if none do. A read that
/// fails is made again on the schedule of `asking`.
Result<std::optional<bool>> SettledRead(Asking& asking, const CodeRead& read,
                                        const Address& address) {
  std::optional<bool> last;
  for (int answer = 0; answer < kSettleReads; ++answer) {
    const Bytes code = CV_TRY(asking.Read<Bytes>([&]() -> Result<Bytes> {
      return read(address).map_error([&](const Error& error) {
        return error.Wrap(fmt::format("failed to read the code at {}", address));
      });
    }));
    if (last == !code.empty()) {
      return last;
    }
    last = !code.empty();
  }
  return std::nullopt;
}

/// One round of `HoldsCode`. Fails with what kept the answers from agreeing.
Result<bool> AgreedRead(Asking& asking, const CodeRead& read, const Address& address) {
  const std::optional<bool> first = CV_TRY(SettledRead(asking, read, address));
  if (!first) {
    return Errorf("its answers on {} disagree", address);
  }
  const Address nowhere = NowhereBeside(address);
  const std::optional<bool> control = CV_TRY(SettledRead(asking, read, nowhere));
  if (!control) {
    return Errorf("its answers on {} disagree", nowhere);
  }
  if (*control) {
    return Errorf("it shows code at {}, where none can be", nowhere);
  }
  if (CV_TRY(SettledRead(asking, read, address)) != first) {
    return Errorf("its answers on {} changed from one read to the next", address);
  }
  return *first;
}

/// `HoldsCode` at the block that `block` names, with `read`.
Result<bool> AgreedCode(const Context& context, const Address& address, const std::string& block,
                        const CodeRead& read) {
  Asking asking(context, fmt::format("the code at {} in {}", address, block));
  return asking.Read<bool>([&] { return AgreedRead(asking, read, address); })
      .map_error([&](const Error& error) {
        return Errorf("the L1 node gives no verdict on the code at {} in {} after {} tries: {}",
                      address, block, asking.Tries(), error);
      });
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

Context ForRequest(const Context& context) { return context.WithTimeout(kRequestDeadline); }

Status Asking::Again(const Error& failure) {
  if (tries_ >= kReadAttempts) {
    return failure;
  }
  Duration pause = ReadPause(tries_ - 1);
  if (const std::optional<rpc::AskedWait> asked =
          rpc::RetryAfter(failure, context_.GetClock().Wall());
      asked && asked->Wait > pause) {
    // A wait that the node asked for, and that the bound leaves no time for, is not waited out.
    if (context_.GetClock().After(asked->Wait) > context_.Deadline()) {
      return failure.Wrap(fmt::format(
          "the node asked for a pause of {}, past the bound of the reads", asked->Asked));
    }
    pause = asked->Wait;
  }
  if (tries_ == 1 && !question_.empty()) {
    log::Info("the L1 node gives no verdict yet; asking again", "asked", question_, "reason",
              failure.String(), "pause", FormatDuration(pause));
  }
  CV_TRY(context_.Sleep(pause));
  ++tries_;
  return {};
}

std::string PinnedBlock::String() const { return fmt::format("block {} ({})", Number, Hash); }

Result<PinnedBlock> PinLatest(const Context& context, eth::Client& l1, uint64_t at_least) {
  eth::Client once = l1.OneTryEach();
  return AskAgain<PinnedBlock>(
      context,
      at_least > 0 ? fmt::format("the node's latest block, at or after block {}", at_least)
                   : "the node's latest block",
      [&] { return PinOnce(context, once, at_least); });
}

Result<bool> HoldsCode(const Context& context, eth::Client& l1, const Address& address,
                       const PinnedBlock& block) {
  eth::Client once = l1.OneTryEach();
  return AgreedCode(context, address, block.String(), [&](const Address& at) {
    return once.CodeAtHash(ForRequest(context), at, block.Hash);
  });
}

Result<bool> HoldsCodeAtNumber(const Context& context, eth::Client& l1, const Address& address,
                               uint64_t number) {
  eth::Client once = l1.OneTryEach();
  return AgreedCode(context, address, fmt::format("block {}", number), [&](const Address& at) {
    return once.CodeAt(ForRequest(context), at, BigInt(number));
  });
}

ExpectedCode ReadExpectedCode(const Context& context, eth::Client& l1,
                              std::span<const Address> addresses,
                              std::optional<uint64_t> mined_in) {
  struct Unsettled {
    Address At;
    int Empty = 0;  ///< Answers without code, since the last that failed.
    Error Last;
  };
  const int lacking_reads = mined_in ? kLackingReadsAfterPaying : kLackingReads;
  std::vector<Unsettled> unsettled;
  for (const Address& address : addresses) {
    unsettled.push_back({.At = address, .Last = Errorf("not read")});
  }
  ExpectedCode found;
  eth::Client once = l1.OneTryEach();

  // A round fails while an address has no verdict, and is asked again.
  const auto round = [&]() -> Status {
    std::optional<PinnedBlock> pinned;
    if (mined_in) {
      const Result<PinnedBlock> block = PinOnce(context, once, *mined_in);
      if (!block) {
        for (Unsettled& address : unsettled) {
          address.Last = block.error();
        }
        return block.error();
      }
      pinned = *block;
    }
    std::erase_if(unsettled, [&](Unsettled& address) {
      const Result<Bytes> code =
          pinned ? once.CodeAtHash(ForRequest(context), address.At, pinned->Hash)
                 : once.CodeAt(ForRequest(context), address.At, eth::kLatest);
      if (!code) {
        address.Last = code.error();
        // After paying, the answers without code must agree in a row: a failed read between them
        // may hide one with code.
        if (mined_in) {
          address.Empty = 0;
        }
        return false;
      }
      if (!code->empty()) {
        return true;
      }
      address.Last = Errorf("no code in {}", pinned ? pinned->String() : "the node's latest block");
      if (++address.Empty < lacking_reads) {
        return false;
      }
      found.Lacking.push_back(address.At);
      return true;
    });
    return unsettled.empty() ? Status() : Errorf("no verdict yet");
  };

  const std::string question =
      addresses.size() == 1
          ? fmt::format("the code at {}, which should be there", addresses.front())
          : fmt::format("the code at {} addresses that should hold it", addresses.size());
  if (!AskAgain<void>(context, question, round) && !context.Err()) {
    for (Unsettled& address : unsettled) {
      address.Last = context.Cause().error();
    }
  }
  for (Unsettled& address : unsettled) {
    found.Unread.emplace_back(address.At, std::move(address.Last));
  }
  return found;
}

Result<chain::Header> HeadAtOrAfter(const Context& context, eth::Client& l1,
                                    const BigInt& at_least) {
  chain::Header head = CV_TRY(VerifiedLatestHeader(context, l1), "failed to read the node's head");
  if (head.Number < at_least) {
    return Errorf("block {} is older than block {}, which our receipts name", head.Number,
                  at_least);
  }
  const Hash hash = CV_TRY(head.Hash());
  const eth::ReportedHeader again =
      CV_TRY(l1.ReportedHeaderByNumber(ForRequest(context), head.Number),
             "failed to read block {} again", head.Number);
  if (const Hash other = CV_TRY(again.Header.Hash()); other != hash) {
    return Errorf("the node named {} as block {}, and then {}", hash, head.Number, other);
  }
  return head;
}

Result<bool> ShowsCodeIn(const Context& context, eth::Client& l1, const Address& address,
                         const chain::Header& block) {
  const Hash hash = CV_TRY(block.Hash());
  return !CV_TRY(l1.CodeAtHash(ForRequest(context), address, hash)).empty();
}

Result<bool> HoldsBlock(const Context& context, eth::Client& l1, const chain::Header& block) {
  const eth::ReportedHeader held =
      CV_TRY(l1.ReportedHeaderByNumber(ForRequest(context), block.Number),
             "failed to read block {}", block.Number);
  if (held.Header.Number != block.Number) {
    return Errorf("the node answered a read of block {} with block {}", block.Number,
                  held.Header.Number);
  }
  const Hash hash = held.Hash ? *held.Hash : CV_TRY(held.Header.Hash());
  return hash == CV_TRY(block.Hash());
}

bool InNodesChain(const Context& context, eth::Backend& node, const chain::Receipt& receipt) {
  if (!receipt.BlockNumber) {
    return false;
  }
  const uint64_t number = receipt.BlockNumber->Uint64();
  const Result<Hash> block = node.BlockHashAt(ForRequest(context), number);
  if (block.Is(eth::NotFound)) {
    // A chain that ends before the block lost it only if the node's head has reached its number:
    // a replica that lags lacks the block as well, and its answer is no verdict.
    const Result<uint64_t> head = node.BlockNumber(ForRequest(context));
    return !head || *head < number;
  }
  return !block || *block == receipt.BlockHash;
}

Result<std::optional<chain::Receipt>> ReceiptInChain(const Context& context, eth::Backend& node,
                                                     const Hash& tx) {
  Result<chain::Receipt> receipt = node.TransactionReceipt(ForRequest(context), tx);
  if (receipt.Is(eth::NotFound)) {
    return std::nullopt;
  }
  CV_TRY(receipt);
  if (!InNodesChain(context, node, *receipt)) {
    return std::nullopt;
  }
  return std::optional(*std::move(receipt));
}

std::optional<Hash> MinedAtNonce(const Context& context, eth::Client& node, const Address& account,
                                 uint64_t nonce) {
  const Result<uint64_t> head = node.BlockNumber(ForRequest(context));
  if (!head) {
    return std::nullopt;
  }
  uint64_t low = 0;
  uint64_t high = *head;
  while (low < high) {
    const uint64_t middle = low + (high - low) / 2;
    const Result<uint64_t> count = node.NonceAt(ForRequest(context), account, BigInt(middle));
    if (!count) {
      return std::nullopt;
    }
    *count > nonce ? high = middle : low = middle + 1;
  }
  const Result<chain::Block> block = node.BlockByNumber(ForRequest(context), BigInt(low));
  if (!block) {
    return std::nullopt;
  }
  const Result<Hash> block_hash = block->Hash();
  const chain::Transactions& txs = block->Transactions();
  for (size_t index = 0; index < txs.size() && block_hash; ++index) {
    if (txs[index].Nonce() != nonce) {
      continue;
    }
    const Result<Address> sender =
        node.TransactionSender(ForRequest(context), txs[index], *block_hash, index);
    if (sender && *sender == account) {
      return txs[index].Hash().value_or(Hash());
    }
  }
  return std::nullopt;
}

}  // namespace cv::deployer
