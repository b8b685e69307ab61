#include "deployer/l1_reader.h"

#include "base/keccak.h"
#include "base/log/logger.h"
#include "chain/base_fee.h"
#include "deployer/create2.h"
#include "net/rpc/errors.h"

namespace cv::deployer {
namespace {

/// Enough reads of an address that can hold no code for two answers in a row to agree on a node
/// whose answers are one request behind: the first may be another's, the next two are its own.
constexpr int kSettleReads = 3;

/// An address that no key and no creation can reach, as the image of a hash, so that a node which
/// shows code there answers from something else.
Address NowhereBeside(const Address& address) {
  return BytesToAddress(Keccak256(Concat(AsBytes("no code can be here"), address)));
}

/// Reads the code at an address in the block that a question is about.
using CodeRead = std::function<Result<Bytes>(const Address&)>;

/// The answers that one question about code got, address by address, so that a question without a
/// verdict names them.
class CodeAnswers {
 public:
  CodeAnswers(Asking& asking, CodeRead read) : asking_(asking), read_(std::move(read)) {}

  /// Whether one answer shows code at `address`. A read that fails is made again on the schedule.
  Result<bool> Shows(const Address& address) {
    auto at = std::ranges::find(tallies_, address, &std::pair<Address, Tally>::first);
    Tally& tally =
        at != tallies_.end() ? at->second : tallies_.emplace_back(address, Tally()).second;
    const Bytes code = CV_TRY(asking_.Read<Bytes>([&]() -> Result<Bytes> {
      Result<Bytes> answer = read_(address);
      if (!answer) {
        ++tally.Failed;
        return answer.error().Wrap(fmt::format("failed to read the code at {}", address));
      }
      return answer;
    }));
    ++(code.empty() ? tally.None : tally.Code);
    return !code.empty();
  }

  /// As a failure names them: "3 with code and 2 without at 0x..., 1 read failed; ...".
  std::string String() const {
    std::vector<std::string> told;
    for (const auto& [address, tally] : tallies_) {
      told.push_back(
          fmt::format("{} with code and {} without at {}", tally.Code, tally.None, address));
      if (tally.Failed > 0) {
        told.back() += fmt::format(", {} read{} failed", tally.Failed, tally.Failed > 1 ? "s" : "");
      }
    }
    return fmt::format("{}", fmt::join(told, "; "));
  }

 private:
  struct Tally {
    int Code = 0;
    int None = 0;
    int Failed = 0;
  };

  Asking& asking_;
  const CodeRead read_;
  std::vector<std::pair<Address, Tally>> tallies_;  ///< In the order that they were first read.
};

/// Whether `address`, which can hold no code, shows none, once two answers in a row agree; absent
/// if none do.
Result<std::optional<bool>> SettledRead(CodeAnswers& answers, const Address& address) {
  std::optional<bool> last;
  for (int answer = 0; answer < kSettleReads; ++answer) {
    const bool code = CV_TRY(answers.Shows(address));
    if (last == code) {
      return last;
    }
    last = code;
  }
  return std::nullopt;
}

/// Whether `address` holds code, as one try tells: one answer with code outweighs those without.
Result<bool> WeighedRead(CodeAnswers& answers, const Address& address) {
  for (int answer = 0; answer < kEmptyReadsEachTry; ++answer) {
    if (CV_TRY(answers.Shows(address))) {
      return true;
    }
  }
  return false;
}

/// One try of `HoldsCode`. Fails with what kept the answers from agreeing.
Result<bool> AgreedRead(CodeAnswers& answers, const Address& address) {
  const bool first = CV_TRY(WeighedRead(answers, address));
  const Address nowhere = NowhereBeside(address);
  const std::optional<bool> control = CV_TRY(SettledRead(answers, nowhere));
  if (!control) {
    return Errorf("its answers on {} disagree", nowhere);
  }
  if (*control) {
    return Errorf("it shows code at {}, where none can be", nowhere);
  }
  if (CV_TRY(WeighedRead(answers, address)) != first) {
    return Errorf("its answers on {} changed from one read to the next", address);
  }
  return first;
}

/// `HoldsCode` at the block that `block` names, with `read`.
Result<bool> AgreedCode(const Context& context, const Address& address, const std::string& block,
                        const CodeRead& read) {
  Asking asking(context, fmt::format("the code at {} in {}", address, block));
  CodeAnswers answers(asking, read);
  return asking.Read<bool>([&] { return AgreedRead(answers, address); })
      .map_error([&](const Error& error) {
        return Errorf(
            "the L1 node gives no verdict on the code at {} in {} after {} tries: {} (its answers: "
            "{})",
            address, block, asking.Tries(), error, answers.String());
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
  // A block past the head is one that no read can be made at yet, as the block that the node
  // builds next, which a replica that mixes up its answers gives: or the head moved meanwhile.
  // Either way it is asked again.
  if (block.Number > number) {
    return Errorf("the node's latest block is {}, after block {} that it gives as its head", block,
                  number);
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
    const log::Logger& logger = logger_ != nullptr ? *logger_ : log::Root();
    logger.Info("the L1 node gives no verdict yet; asking again", "asked", question_, "reason",
                failure.String(), "pause", FormatDuration(pause));
  }
  CV_TRY(context_.Sleep(pause));
  ++tries_;
  return {};
}

std::string PinnedBlock::String() const { return fmt::format("block {} ({})", Number, Hash); }

Result<chain::Header> VerifiedLatestHeader(const Context& context, eth::Client& client) {
  eth::ReportedHeader latest =
      CV_TRY(client.ReportedHeaderByNumber(ForRequest(context), eth::kLatest));
  const Hash computed = CV_TRY(latest.Header.Hash());
  if (latest.Hash && *latest.Hash != computed) {
    return Errorf("block hash mismatch: the node reports {} for block {}, but its header gives {}",
                  *latest.Hash, latest.Header.Number, computed);
  }
  return std::move(latest.Header);
}

Result<chain::Header> LatestHeader(const Context& context, eth::Client& client) {
  return client.HeaderByNumber(ForRequest(context), eth::kLatest)
      .map_error(Wrap("failed to get latest block"));
}

Result<chain::Header> NextHeader(const Context& context, eth::Client& client) {
  const BigInt pending_block(chain::PendingBlockNumber.Int64());
  Result<chain::Header> pending = client.HeaderByNumber(ForRequest(context), pending_block);
  if (pending) {
    return pending;
  }
  chain::Header next = CV_TRY(LatestHeader(context, client));
  next.BaseFee = chain::NextBaseFee(next);
  next.GasLimit -= next.GasLimit / kGasLimitBoundDivisor;
  next.Number = next.Number + 1;
  next.Time += kSlotSeconds;
  next.GasUsed = 0;
  return next;
}

Result<uint64_t> HeadNumber(const Context& context, eth::Client& client) {
  return client.OneTryEach().BlockNumber(ForRequest(context));
}

Result<Hash> GenesisHash(const Context& context, eth::Client& client) {
  return AskAgain<Hash>(context, [&]() -> Result<Hash> {
    const eth::ReportedHeader genesis =
        CV_TRY(client.ReportedHeaderByNumber(ForRequest(context), BigInt(0)),
               "failed to get the first block of L1");
    if (genesis.Header.Number != 0) {
      return Errorf("the node answered a read of its first block with block {}",
                    genesis.Header.Number);
    }
    return genesis.Hash ? *genesis.Hash : genesis.Header.Hash();
  });
}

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
    int Empty = 0;  ///< Tries without code, since the last that failed.
    Error Last;
  };
  const int lacking_tries = mined_in ? kLackingTriesAfterPaying : kLackingTries;
  std::vector<Unsettled> unsettled;
  for (const Address& address : addresses) {
    unsettled.push_back({.At = address, .Last = Errorf("not read")});
  }
  ExpectedCode found;
  eth::Client once = l1.OneTryEach();

  // A try fails while an address has no verdict, and is asked again.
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
    // Whether the address is settled: it shows code, or has lacked it in enough tries.
    const auto settles = [&](Unsettled& address) {
      for (int read = 0; read < kEmptyReadsEachTry; ++read) {
        const Result<Bytes> code =
            pinned ? once.CodeAtHash(ForRequest(context), address.At, pinned->Hash)
                   : once.CodeAt(ForRequest(context), address.At, eth::kLatest);
        if (!code) {
          address.Last = code.error();
          // After paying, the tries without code must agree in a row: a failed read between them
          // may hide one with code.
          if (mined_in) {
            address.Empty = 0;
          }
          return false;
        }
        if (!code->empty()) {
          return true;
        }
      }
      address.Last = Errorf("no code in {} answers in a row in {}", kEmptyReadsEachTry,
                            pinned ? pinned->String() : "the node's latest block");
      if (++address.Empty < lacking_tries) {
        return false;
      }
      found.Lacking.push_back(address.At);
      return true;
    };
    std::erase_if(unsettled, settles);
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
  eth::Client once = l1.OneTryEach();
  chain::Header head =
      CV_TRY(VerifiedLatestHeader(context, once), "failed to read the node's head");
  if (head.Number < at_least) {
    return Errorf("block {} is older than block {}, which our receipts name", head.Number,
                  at_least);
  }
  const Hash hash = CV_TRY(head.Hash());
  const eth::ReportedHeader again =
      CV_TRY(once.ReportedHeaderByNumber(ForRequest(context), head.Number),
             "failed to read block {} again", head.Number);
  if (const Hash other = CV_TRY(again.Header.Hash()); other != hash) {
    return Errorf("the node named {} as block {}, and then {}", hash, head.Number, other);
  }
  return head;
}

Result<bool> ShowsCodeIn(const Context& context, eth::Client& l1, const Address& address,
                         const chain::Header& block) {
  const Hash hash = CV_TRY(block.Hash());
  eth::Client once = l1.OneTryEach();
  for (int read = 0; read < kEmptyReadsEachTry; ++read) {
    if (!CV_TRY(once.CodeAtHash(ForRequest(context), address, hash)).empty()) {
      return true;
    }
  }
  return false;
}

Status ReadBack(const Context& context, eth::Client& l1, const chain::Header& block) {
  const Hash hash = CV_TRY(block.Hash());
  const chain::Header by_hash =
      CV_TRY(l1.OneTryEach().HeaderByHash(ForRequest(context), hash),
             "failed to read block {} ({}) back by its hash", block.Number, hash);
  if (CV_TRY(by_hash.Hash()) != hash) {
    return Errorf("the node answered a read of block {} by its hash with another", hash);
  }
  if (!CV_TRY(HoldsBlock(context, l1, block))) {
    return Errorf("block {} ({}) left the node's chain while it was checked", block.Number, hash);
  }
  return {};
}

Result<bool> HoldsBlock(const Context& context, eth::Client& l1, const chain::Header& block) {
  const eth::ReportedHeader held =
      CV_TRY(l1.OneTryEach().ReportedHeaderByNumber(ForRequest(context), block.Number),
             "failed to read block {}", block.Number);
  if (held.Header.Number != block.Number) {
    return Errorf("the node answered a read of block {} with block {}", block.Number,
                  held.Header.Number);
  }
  const Hash hash = held.Hash ? *held.Hash : CV_TRY(held.Header.Hash());
  return hash == CV_TRY(block.Hash());
}

namespace {

/// What one try of `InNodesChain` found: a verdict, or the other block (or none) that the node
/// named at the receipt's number, which the next try must name again before it counts.
struct BlockAnswer {
  std::optional<bool> Held;
  std::optional<Hash> Other;  ///< Empty for no block, where `Held` is.

  bool operator==(const BlockAnswer&) const = default;
};

/// That a try found no receipt in the node's chain, where one was mined.
constexpr FixedError ErrNoneInChain{"the node gives no receipt in its chain yet"};

/// One try of `InNodesChain`: one request for the block at the receipt's number, and one for the
/// head where the node has none. Fails where a read does.
Result<BlockAnswer> ReadBlockOf(const Context& context, eth::Client& once,
                                const chain::Receipt& receipt) {
  const uint64_t number = receipt.BlockNumber->Uint64();
  const Result<eth::ReportedHeader> block =
      once.ReportedHeaderByNumber(ForRequest(context), BigInt(number));
  if (block.Is(eth::NotFound)) {
    // A chain that ends before the block lost it only if the node's head has reached its number:
    // a replica that lags lacks the block as well, and the receipt is the node's word for it.
    const uint64_t head =
        CV_TRY(once.BlockNumber(ForRequest(context)), "failed to read the node's head");
    return head < number ? BlockAnswer{.Held = true} : BlockAnswer{};
  }
  const eth::ReportedHeader& header = CV_TRY(block, "failed to read block {}", number);
  if (header.Header.Number < number) {
    // An earlier block in its place, as a replica that lags answers with its head.
    return BlockAnswer{.Held = true};
  }
  if (header.Header.Number != number) {
    return Errorf("the node answered a read of block {} with block {}", number,
                  header.Header.Number);
  }
  const Hash hash = header.Hash ? *header.Hash : CV_TRY(header.Header.Hash());
  return hash == receipt.BlockHash ? BlockAnswer{.Held = true} : BlockAnswer{.Other = hash};
}

/// Whether the block of `receipt` stands, asked as `question` on a schedule of its own: a block
/// that the node names at its number, or none while the head has reached it, takes it out only
/// where the next try names the same for the same receipt's block. Where `read_again`, each try
/// first reads the receipt again, and judges the block that the node gives it in, if it gives it.
Result<bool> BlockStands(const Context& context, eth::Client& node, const chain::Receipt& receipt,
                         std::string question, bool read_again) {
  if (!receipt.BlockNumber) {
    return false;
  }
  eth::Client once = node.OneTryEach();
  Asking asking(context, std::move(question));
  const auto judged = [&]() -> Result<chain::Receipt> {
    if (!read_again) {
      return receipt;
    }
    Result<chain::Receipt> again = once.TransactionReceipt(ForRequest(context), receipt.TxHash);
    if (again.Is(eth::NotFound) || (again && !again->BlockNumber)) {
      // No receipt tells nothing of the chain: a node that keeps no index of old transactions
      // gives none. The block that held the transaction still does, if it is there.
      return receipt;
    }
    return CV_TRY(std::move(again), "failed to read the receipt of transaction {} again",
                  receipt.TxHash);
  };
  std::optional<std::pair<Hash, BlockAnswer>> last;
  return asking.Read<bool>([&]() -> Result<bool> {
    const chain::Receipt judging = CV_TRY(judged());
    const BlockAnswer answer = CV_TRY(ReadBlockOf(context, once, judging));
    if (answer.Held) {
      return true;
    }
    if (last == std::pair(judging.BlockHash, answer)) {
      return false;
    }
    last = {judging.BlockHash, answer};
    return Errorf("the node names {} at number {}, where the receipt of transaction {} names {}",
                  answer.Other ? fmt::format("block {}", *answer.Other) : "no block",
                  judging.BlockNumber->Uint64(), judging.TxHash, judging.BlockHash);
  });
}

}  // namespace

Result<bool> InNodesChain(const Context& context, eth::Client& node,
                          const chain::Receipt& receipt) {
  return BlockStands(context, node, receipt,
                     fmt::format("whether the node's chain holds block {} of transaction {}",
                                 receipt.BlockHash, receipt.TxHash),
                     /*read_again=*/false);
}

Result<bool> ReceiptStands(const Context& context, eth::Client& node,
                           const chain::Receipt& receipt) {
  return BlockStands(
      context, node, receipt,
      fmt::format("whether transaction {} still stands in the node's chain", receipt.TxHash),
      /*read_again=*/true);
}

namespace {

/// The answers that the node gave on the blocks of the receipts that `ReceiptInChain` read, where
/// they named no block of theirs, so that a question without a verdict names how they split.
class BlockAnswers {
 public:
  void Count(const chain::Receipt& receipt, const BlockAnswer& answer) {
    const auto at = std::ranges::find_if(tallies_, [&](const Tally& tally) {
      return tally.Tx == receipt.TxHash && tally.Answer == answer;
    });
    if (at != tallies_.end()) {
      ++at->Count;
      return;
    }
    tallies_.push_back({.Tx = receipt.TxHash,
                        .Number = receipt.BlockNumber->Uint64(),
                        .Answer = answer,
                        .Count = 1});
  }

  bool Empty() const { return tallies_.empty(); }

  /// As a failure names them: "3 naming block 0x... and 3 naming none at number 6, of
  /// transaction 0x...".
  std::string String() const {
    std::vector<std::string> told;
    for (auto tally = tallies_.begin(); tally != tallies_.end();) {
      const auto next = std::find_if(tally, tallies_.end(),
                                     [&](const Tally& other) { return other.Tx != tally->Tx; });
      std::vector<std::string> counts;
      for (auto each = tally; each != next; ++each) {
        counts.push_back(fmt::format(
            "{} naming {}", each->Count,
            each->Answer.Other ? fmt::format("block {}", *each->Answer.Other) : "none"));
      }
      told.push_back(fmt::format("{} at number {}, of transaction {}", fmt::join(counts, " and "),
                                 tally->Number, tally->Tx));
      tally = next;
    }
    return fmt::format("{}", fmt::join(told, "; "));
  }

 private:
  struct Tally {
    Hash Tx;
    uint64_t Number = 0;
    BlockAnswer Answer;
    int Count = 0;
  };

  std::vector<Tally> tallies_;  ///< By transaction, in the order that they were first read.
};

}  // namespace

Result<std::optional<chain::Receipt>> ReceiptInChain(const Context& context, eth::Client& node,
                                                     std::span<const Hash> versions, bool awaited) {
  eth::Client once = node.OneTryEach();
  const std::string question =
      versions.size() == 1
          ? fmt::format("the receipt of transaction {}", versions.front())
          : fmt::format("the receipts of {} versions of a transaction", versions.size());
  Asking asking(context, question);
  BlockAnswers answers;
  Result<std::optional<chain::Receipt>> found =
      asking.Read<std::optional<chain::Receipt>>([&]() -> Result<std::optional<chain::Receipt>> {
        for (const Hash& tx : versions) {
          Result<chain::Receipt> receipt = once.TransactionReceipt(ForRequest(context), tx);
          if (receipt.Is(eth::NotFound) || (receipt && !receipt->BlockNumber)) {
            continue;
          }
          CV_TRY(receipt, "failed to read the receipt of transaction {}", tx);
          // The block is asked about on the same tries: a failed read of it fails this one.
          const BlockAnswer answer = CV_TRY(ReadBlockOf(context, once, *receipt));
          if (answer.Held) {
            return std::optional(*std::move(receipt));
          }
          answers.Count(*receipt, answer);
          // Another block, or none, at the receipt's number, named by the next read too.
          const BlockAnswer again = CV_TRY(ReadBlockOf(context, once, *receipt));
          if (again.Held) {
            return std::optional(*std::move(receipt));
          }
          answers.Count(*receipt, again);
          if (again != answer) {
            return Errorf("the node's answers on block {} of transaction {} disagree",
                          receipt->BlockNumber->Uint64(), tx);
          }
        }
        if (awaited) {
          return Error(ErrNoneInChain);
        }
        return std::optional<chain::Receipt>();
      });
  // Where one was mined, answers that agree on none through every try are the verdict.
  if (found.Is(ErrNoneInChain)) {
    return std::optional<chain::Receipt>();
  }
  if (!found && !answers.Empty()) {
    return Errorf("the L1 node gives no verdict on {} after {} tries: {} (its answers: {})",
                  question, asking.Tries(), found.error(), answers.String());
  }
  return found;
}

namespace {

/// Whether a read that failed may be asked again: a node that answers with an error of its own, as
/// one that keeps no old state does, has said that it can't tell.
bool MayPass(const Error& error) { return rpc::IsTransient(error); }

}  // namespace

namespace {

/// One search of old blocks: every read one request, asked again where it may pass on one schedule
/// for the whole search. A read that the node can't answer, as one that keeps no old state refuses
/// it, leaves the search untold.
class Search {
 public:
  Search(const Context& context, eth::Client& node, std::string question)
      : context_(context), once_(node.OneTryEach()), asking_(context, std::move(question)) {}

  eth::Client& Node() { return once_; }
  const Context& Ctx() const { return context_; }
  bool Untold() const { return untold_; }

  template <class T>
  Result<T> Read(const std::function<Result<T>()>& request) {
    return asking_.Read<T>([&]() -> Result<T> {
      Result<T> answer = request();
      if (!answer && !MayPass(answer.error())) {
        untold_ = true;
        return T();
      }
      return answer;
    });
  }

  /// The first block up to the node's head after which `holds` holds, as it holds for every later
  /// one; nothing where the search is untold.
  Result<std::optional<chain::Block>> FirstBlock(
      const std::function<Result<bool>(uint64_t number)>& holds) {
    const uint64_t head = CV_TRY(Read(std::function<Result<uint64_t>()>(
        [&] { return once_.BlockNumber(ForRequest(context_)); })));
    if (untold_) {
      return std::nullopt;
    }
    uint64_t low = 0;
    uint64_t high = head;
    while (low < high) {
      const uint64_t middle = low + (high - low) / 2;
      const bool there = CV_TRY(holds(middle));
      if (untold_) {
        return std::nullopt;
      }
      there ? high = middle : low = middle + 1;
    }
    chain::Block block = CV_TRY(BlockAt(low));
    if (untold_) {
      return std::nullopt;
    }
    return block;
  }

  /// The block at `number`, with its transactions.
  Result<chain::Block> BlockAt(uint64_t number) {
    return Read(std::function<Result<chain::Block>()>(
        [&] { return once_.BlockByNumber(ForRequest(context_), BigInt(number)); }));
  }

  /// The sender of the transaction at `index` of `block`, if the node tells it.
  Result<std::optional<Address>> SenderOf(const chain::Block& block, size_t index) {
    const Hash block_hash = CV_TRY(block.Hash());
    const Address sender = CV_TRY(Read(std::function<Result<Address>()>([&] {
      return once_.TransactionSender(ForRequest(context_), block.Transactions()[index], block_hash,
                                     index);
    })));
    return std::exchange(untold_, false) ? std::nullopt : std::optional(sender);
  }

 private:
  const Context& context_;
  eth::Client once_;
  Asking asking_;
  bool untold_ = false;
};

/// The transaction of `account` that a block holds at `nonce`, and that block, by their hashes.
struct MinedAt {
  Hash Tx;
  Hash Block;
};

/// The transaction at `nonce` of `account` that `block` holds, if the node tells its sender.
Result<std::optional<MinedAt>> AtNonceIn(Search& search, const chain::Block& block,
                                         const Address& account, uint64_t nonce) {
  const chain::Transactions& txs = block.Transactions();
  for (size_t index = 0; index < txs.size(); ++index) {
    if (txs[index].Nonce() == nonce && CV_TRY(search.SenderOf(block, index)) == account) {
      return MinedAt{.Tx = txs[index].Hash().value_or(Hash()), .Block = CV_TRY(block.Hash())};
    }
  }
  return std::nullopt;
}

/// The transaction of `account` that the node mined at `nonce`, if one search finds it.
Result<std::optional<MinedAt>> MinedAtNonce(const Context& context, eth::Client& node,
                                            const Address& account, uint64_t nonce) {
  Search search(context, node,
                fmt::format("which transaction of {} holds nonce {}", account, nonce));
  const std::optional<chain::Block> block =
      CV_TRY(search.FirstBlock([&](uint64_t number) -> Result<bool> {
        const uint64_t count = CV_TRY(search.Read(std::function<Result<uint64_t>()>(
            [&] { return search.Node().NonceAt(ForRequest(context), account, BigInt(number)); })));
        return count > nonce;
      }));
  if (!block) {
    return std::nullopt;
  }
  return AtNonceIn(search, *block, account, nonce);
}

/// The transaction of `account` at `nonce` in the blocks after `after`, up to the node's head and
/// at most `kScannedBlocks` of them, as a node that keeps old blocks but not their state shows it;
/// nothing where none of them holds it, or the node doesn't tell.
Result<std::optional<MinedAt>> ScannedAtNonce(const Context& context, eth::Client& node,
                                              const Address& account, uint64_t nonce,
                                              uint64_t after) {
  Search search(context, node,
                fmt::format("which transaction of {} holds nonce {}, in the blocks after {}",
                            account, nonce, after));
  const uint64_t head = CV_TRY(search.Read(std::function<Result<uint64_t>()>(
      [&] { return search.Node().BlockNumber(ForRequest(context)); })));
  if (search.Untold() || head <= after || head - after > kScannedBlocks) {
    return std::nullopt;
  }
  for (uint64_t number = after + 1; number <= head; ++number) {
    const chain::Block block = CV_TRY(search.BlockAt(number));
    if (search.Untold()) {
      return std::nullopt;
    }
    if (const std::optional<MinedAt> mined = CV_TRY(AtNonceIn(search, block, account, nonce))) {
      return mined;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<NonceHolder> HolderOfNonce(const Context& context, eth::Client& node, const Address& account,
                                  uint64_t nonce, std::span<const Hash> ours,
                                  std::optional<uint64_t> after) {
  std::optional<MinedAt> mined =
      CV_TRY(MinedAtNonce(context, node, account, nonce),
             "failed to tell which transaction took nonce {} of {}", nonce, account);
  if (!mined && after) {
    mined = CV_TRY(ScannedAtNonce(context, node, account, nonce, *after),
                   "failed to tell which transaction took nonce {} of {}", nonce, account);
  }
  if (!mined) {
    return NonceHolder{};
  }
  return NonceHolder{.Holder = std::ranges::find(ours, mined->Tx) != ours.end()
                                   ? NonceHolder::kOurs
                                   : NonceHolder::kAnother,
                     .Tx = mined->Tx,
                     .Block = mined->Block};
}

namespace {

/// The transaction `tx` as `block` holds it, with its receipt, both by the block's hash.
Result<std::optional<HeldTransaction>> ReadInBlock(const Context& context, eth::Client& node,
                                                   const Hash& block, const Hash& tx) {
  Search search(context, node, fmt::format("transaction {} in block {}", tx, block));
  const chain::Block read = CV_TRY(search.Read(std::function<Result<chain::Block>()>(
      [&] { return search.Node().BlockByHash(ForRequest(context), block); })));
  const chain::Receipts receipts = CV_TRY(search.Read(std::function<Result<chain::Receipts>()>(
      [&] { return search.Node().BlockReceipts(ForRequest(context), {.BlockHash = block}); })));
  if (search.Untold()) {
    return std::nullopt;
  }
  const auto found = std::ranges::find_if(read.Transactions(), [&](const chain::Transaction& each) {
    const Result<Hash> hash = each.Hash();
    return hash && *hash == tx;
  });
  const auto receipt = std::ranges::find(receipts, tx, &chain::Receipt::TxHash);
  if (found == read.Transactions().end() || receipt == receipts.end() ||
      receipt->BlockHash != block || !receipt->BlockNumber) {
    return std::nullopt;
  }
  // A block that a reorganisation took out may still be given by its hash.
  if (!CV_TRY(InNodesChain(context, node, *receipt))) {
    return std::nullopt;
  }
  return HeldTransaction{.Tx = *found, .Receipt = *receipt};
}

}  // namespace

Result<std::optional<HeldTransaction>> ReadHolder(const Context& context, eth::Client& node,
                                                  const NonceHolder& holder) {
  if (!holder.Tx) {
    return std::nullopt;
  }
  const Hash& hash = *holder.Tx;
  if (const Result<eth::FoundTransaction> found =
          node.TransactionByHash(ForRequest(context), hash)) {
    if (std::optional<chain::Receipt> receipt =
            CV_TRY(ReceiptInChain(context, node, std::array{hash}, /*awaited=*/true),
                   "failed to look up transaction {}", hash)) {
      return HeldTransaction{.Tx = found->Tx, .Receipt = *std::move(receipt)};
    }
  }
  if (!holder.Block) {
    return std::nullopt;
  }
  return CV_TRY(ReadInBlock(context, node, *holder.Block, hash),
                "failed to look up transaction {} in its block {}", hash, *holder.Block);
}

Result<std::optional<chain::Transaction>> CopyOf(const Context& context, eth::Client& node,
                                                 const Address& account, uint64_t nonce,
                                                 const Hash& hash) {
  const Result<eth::FoundTransaction> found = node.TransactionByHash(ForRequest(context), hash);
  if (!found && !found.Is(eth::NotFound)) {
    return found.error().Wrap(fmt::format("failed to look up transaction {}", hash));
  }
  // A copy that hashes to another is none, as a cache that mixes up its requests gives.
  if (found && found->Tx.Hash().value_or(Hash()) == hash) {
    return found->Tx;
  }
  const std::array ours = {hash};
  const NonceHolder holder = CV_TRY(HolderOfNonce(context, node, account, nonce, ours));
  if (holder.Holder != NonceHolder::kOurs) {
    return std::nullopt;
  }
  std::optional<HeldTransaction> held = CV_TRY(ReadHolder(context, node, holder));
  return held ? std::optional(std::move(held->Tx)) : std::nullopt;
}

std::string Creator::String() const {
  if (Tx && From) {
    return fmt::format("transaction {} of {} in block {}", *Tx, *From, Block.value_or(0));
  }
  if (Block) {
    return fmt::format("a transaction in block {}", *Block);
  }
  return "a transaction that the node's state of old blocks can't name";
}

namespace {

/// The transaction of the blocks after `after`, up to the node's head and at most `kScannedBlocks`
/// of them, that succeeded in calling the deterministic deployer with a salt and init code that
/// give `address`; nothing where none did, or the node doesn't tell.
Result<Creator> ScannedCreator(const Context& context, eth::Client& node, const Address& address,
                               uint64_t after) {
  Search search(
      context, node,
      fmt::format("who created the contract at {}, in the blocks after {}", address, after));
  const uint64_t head = CV_TRY(search.Read(std::function<Result<uint64_t>()>(
      [&] { return search.Node().BlockNumber(ForRequest(context)); })));
  if (search.Untold() || head <= after || head - after > kScannedBlocks) {
    return Creator{};
  }
  for (uint64_t number = after + 1; number <= head; ++number) {
    const chain::Block block = CV_TRY(search.BlockAt(number));
    if (search.Untold()) {
      return Creator{};
    }
    const chain::Transactions& txs = block.Transactions();
    const auto creating = std::ranges::find_if(txs, [&](const chain::Transaction& tx) {
      return Create2Target(tx.To(), tx.Data()) == address;
    });
    if (creating == txs.end()) {
      continue;
    }
    const Hash tx = CV_TRY(creating->Hash());
    const Hash block_hash = CV_TRY(block.Hash());
    const chain::Receipts receipts =
        CV_TRY(search.Read(std::function<Result<chain::Receipts>()>([&] {
          return search.Node().BlockReceipts(ForRequest(context), {.BlockHash = block_hash});
        })));
    if (search.Untold()) {
      return Creator{};
    }
    // One that reverted, as where the contract was there already, made nothing.
    const auto receipt = std::ranges::find(receipts, tx, &chain::Receipt::TxHash);
    if (receipt == receipts.end() || receipt->Status != chain::ReceiptStatusSuccessful) {
      continue;
    }
    return Creator{
        .Block = number, .Tx = tx, .From = CV_TRY(search.SenderOf(block, creating - txs.begin()))};
  }
  return Creator{};
}

}  // namespace

Result<Creator> CreatorOf(const Context& context, eth::Client& node, const Address& address,
                          std::optional<uint64_t> after) {
  Search search(context, node, fmt::format("who created the contract at {}", address));
  const std::optional<chain::Block> block =
      CV_TRY(search.FirstBlock([&](uint64_t number) -> Result<bool> {
        const Bytes code = CV_TRY(search.Read(std::function<Result<Bytes>()>(
            [&] { return search.Node().CodeAt(ForRequest(context), address, BigInt(number)); })));
        return !code.empty();
      }));
  if (!block) {
    return after ? ScannedCreator(context, node, address, *after) : Creator{};
  }
  Creator creator = {.Block = block->NumberU64()};
  const chain::Transactions& txs = block->Transactions();
  for (size_t index = 0; index < txs.size(); ++index) {
    if (Create2Target(txs[index].To(), txs[index].Data()) == address) {
      creator.Tx = txs[index].Hash().value_or(Hash());
      creator.From = CV_TRY(search.SenderOf(*block, index));
      break;
    }
  }
  return creator;
}

Result<std::set<Address>> AccountsWrittenBy(const eth::ReplayedCall& replayed) {
  std::set<Address> written;
  std::vector<const eth::ReplayedCall*> frames = {&replayed};
  while (!frames.empty()) {
    const eth::ReplayedCall& frame = *frames.back();
    frames.pop_back();
    // A static call changes nothing, nor does anything that it calls.
    if (!frame.Error.empty() || frame.Type == "STATICCALL") {
      continue;
    }
    const bool delegated = frame.Type == "DELEGATECALL" || frame.Type == "CALLCODE";
    if (!delegated && frame.Type != "CALL" && frame.Type != "CREATE" && frame.Type != "CREATE2" &&
        frame.Type != "SELFDESTRUCT") {
      return Errorf("the replay holds a frame of a kind that isn't known: \"{}\"", frame.Type);
    }
    const std::optional<Address>& context = delegated ? frame.From : frame.To;
    if (!context) {
      return Errorf("the replay holds a {} frame that names no account", frame.Type);
    }
    written.insert(*context);
    for (const eth::ReplayedCall& call : frame.Calls) {
      frames.push_back(&call);
    }
  }
  return written;
}

Result<std::set<Address>> ReadAccountsWritten(const Context& context, eth::Client& node,
                                              const Address& sender, const chain::Transaction& tx,
                                              const chain::Receipt& receipt) {
  const eth::ReplayedCall replayed =
      CV_TRY(node.ReplayTransaction(ForRequest(context), receipt.TxHash),
             "failed to replay transaction {}", receipt.TxHash);
  const Address callee = tx.To().value_or(receipt.ContractAddress);
  if (replayed.From != sender || replayed.To != callee || replayed.Input != tx.Data()) {
    return Errorf(
        "the node's replay of transaction {} is that of another: it runs from {} to {} with {} "
        "bytes of data, where the transaction runs from {} to {} with {}",
        receipt.TxHash, replayed.From ? replayed.From->Hex() : "no account",
        replayed.To ? replayed.To->Hex() : "no account", replayed.Input.size(), sender, callee,
        tx.Data().size());
  }
  if (!replayed.Error.empty()) {
    return Errorf("the replay of transaction {} failed, though its receipt says it succeeded: {}",
                  receipt.TxHash, replayed.Error);
  }
  return CV_TRY(AccountsWrittenBy(replayed), "failed to read the replay of transaction {}",
                receipt.TxHash);
}

Result<PoolOfAccount> PoolOf(const Context& context, eth::Client& node, const Address& account) {
  eth::Client once = node.OneTryEach();
  Asking asking(context, fmt::format("what the node's pool holds of {}", account));
  // A node that refuses the question in words of its own, as one that doesn't show its pool
  // does, still gives the pending count.
  bool refused = false;
  PoolOfAccount pool;
  pool.Content =
      CV_TRY(asking.Read<std::optional<HashByNonce>>([&]() -> Result<std::optional<HashByNonce>> {
        Result<HashByNonce> content = once.PoolTransactionsOf(ForRequest(context), account);
        if (!content && !rpc::IsTransient(content.error()) &&
            content.error().As<rpc::JSONError>() != nullptr) {
          refused = true;
          return std::nullopt;
        }
        return CV_TRY(std::move(content));
      }));
  if (refused) {
    pool.PendingCount = CV_TRY(
        asking.Read<uint64_t>([&] { return once.PendingNonceAt(ForRequest(context), account); }));
  }
  return pool;
}

Result<uint64_t> NumberOfBlock(const Context& context, eth::Client& node, const Hash& hash) {
  eth::Client once = node.OneTryEach();
  Asking asking(context, fmt::format("the number of block {}", hash));
  for (;;) {
    const Result<chain::Header> header = once.HeaderByHash(ForRequest(context), hash);
    if (header) {
      return header->Number.Uint64();
    }
    if (!MayPass(header.error())) {
      return header.error();
    }
    CV_TRY(asking.Again(header.error()));
  }
}

}  // namespace cv::deployer
