#pragma once

#include <functional>
#include <map>
#include <set>

#include "base/ask_again.h"
#include "base/log/logger.h"
#include "chain/receipt.h"
#include "net/eth/client.h"
#include "net/txmgr/account.h"

// The questions that the live strategy asks of L1's chain, and how it asks them again: the code at
// an address in a block, whether a receipt's block is in the node's chain, whether the head is at
// or after a block, which transaction holds a nonce, and which accounts a mined transaction could
// change. Nothing else in the live code asks the node these but the search for the contracts
// manager's event, which reads old blocks. No
// single answer decides, as a node behind a balancer may give one of a replica that lags, or one
// that it gave to an earlier request: a verdict rests on answers that agree, or it is asked for
// again, as `AskAgain` does, within the context's bound (that of a stage's checks, `StageChecks`).
namespace cv::deployer {

/// How long one request of the deployer's to the node may take, so that a reply that never comes
/// ends the request and not the run. It is long enough for the node to run the contracts manager's
/// deploy as a call or an estimate, which a slow node takes seconds for. The transaction manager's
/// send loop has its own, shorter one (`kSendRequestDeadline`).
inline constexpr Duration kRequestDeadline = std::chrono::minutes(1);

/// How long one request of the transaction manager's send loop may take: the loop publishes and
/// polls on one thread, and a reply that never comes must not hold up a resubmission.
inline constexpr Duration kSendRequestDeadline = std::chrono::seconds(10);

/// The context for one request to the node.
Context ForRequest(const Context& context);

// The reader's schedule is the one of `base/ask_again.h`, which the transaction manager's reads of
// the count share.
using cv::kReadAttempts;
using cv::ReadPause;

/// The one schedule on which the reader asks a question again: its reads may fail, or its answers
/// disagree, `kReadAttempts - 1` times in all, each time followed by the pause of `ReadPause`, or a
/// longer one that the node asked for, within the context's bound. The reader's requests are one
/// try each (`eth::Client::OneTryEach`), so that no retries of the client's multiply these. The
/// first pause is told at info level, with what is asked, so that an operator sees why the run
/// waits.
class Asking {
 public:
  /// `question` says what is asked, as "the code at 0x... in block 7 (0x...)". The wait is told
  /// with `logger` where one is given, as a stage's, which names it.
  Asking(const Context& context, std::string question, const log::Logger* logger = nullptr)
      : context_(context), question_(std::move(question)), logger_(logger) {}

  /// Pauses before the next try after `failure`. Fails with `failure` where no try is left, or
  /// with the failure of the context where it ends first.
  Status Again(const Error& failure);

  /// Makes `read` until it succeeds, as often as the schedule allows.
  template <class T>
  Result<T> Read(const std::function<Result<T>()>& read) {
    Result<T> answer = read();
    while (!answer) {
      CV_TRY(Again(answer.error()));
      answer = read();
    }
    return answer;
  }

  /// The tries made so far.
  int Tries() const { return tries_; }

 private:
  const Context& context_;
  const std::string question_;
  const log::Logger* const logger_;
  int tries_ = 1;
};

/// Asks `ask` until it succeeds, on the schedule of `Asking`. Gives the last failure, or that of
/// the context where it ends first. `question` says what is asked.
template <class T>
Result<T> AskAgain(const Context& context, std::string question,
                   const std::function<Result<T>()>& ask) {
  return Asking(context, std::move(question)).Read(ask);
}

/// As above, for a question that its caller tells of itself.
template <class T>
Result<T> AskAgain(const Context& context, const std::function<Result<T>()>& ask) {
  return AskAgain(context, std::string(), ask);
}

/// A block that the node named by its hash. Reads at it all see one state, and a replica that
/// lacks the block refuses them rather than answer from another.
struct PinnedBlock {
  uint64_t Number = 0;
  cv::Hash Hash;

  /// As errors name it: "block 12 (0x...)".
  std::string String() const;
};

/// The node's latest header, unless it doesn't hash to what the node says, as one with fields that
/// this tool doesn't know doesn't.
Result<chain::Header> VerifiedLatestHeader(const Context& context, eth::Client& client);

/// The node's latest header as it answers, for what is taken of the head as it is now: the terms of
/// a plan, the gas that a block holds, the fork that the node runs. Nothing that stays rests on it,
/// and it goes through the client's own retries.
Result<chain::Header> LatestHeader(const Context& context, eth::Client& client);

/// The seconds between two blocks of L1.
inline constexpr uint64_t kSlotSeconds = 12;

/// The gas limit of a block differs from its parent's by less than this share of the parent's.
inline constexpr uint64_t kGasLimitBoundDivisor = 1024;

/// The header of the block that the node mines next, whose terms a plan runs with: the gas that it
/// holds, its number, time and base fee. It is the node's pending block where the node gives one,
/// as its limit may differ from the latest's by more than a block may change it by, where the
/// node's is set. Else it is the latest's successor, a slot later, with the base fee that follows
/// and the least gas that a block after the latest may hold.
Result<chain::Header> NextHeader(const Context& context, eth::Client& client);

/// The number that the node gives as its head, in one request, for a caller that compares heads or
/// asks again on a schedule of its own.
Result<uint64_t> HeadNumber(const Context& context, eth::Client& client);

/// The hash of the node's first block, as the node gives it: what tells one network from another
/// with the same chain id. A node that fails to answer is asked again on the reader's schedule,
/// each try through the client's own retries, as a busy node is given long to answer at start.
Result<Hash> GenesisHash(const Context& context, eth::Client& client);

/// The node's latest block, once it is at or after the number that the node gives as its head and
/// after `at_least`: a header behind them, as a replica's that has not seen those blocks yet, is
/// asked for again.
Result<PinnedBlock> PinLatest(const Context& context, eth::Client& l1, uint64_t at_least = 0);

/// So many reads of an address in a row, within one try, must all find no code for the try to take
/// it to lack code; one answer with code outweighs them. A replica behind a balancer that hasn't
/// seen the block, or lags, answers without code now and then, but none shows code that isn't
/// there: a node that answers from an earlier request, or with the last code that it gave, is told
/// by an address that can hold no code.
inline constexpr int kEmptyReadsEachTry = 3;

/// Whether L1 holds code at `address` in `block`, as for a creation that an earlier run may have
/// made, or for the contract that a call goes to. The question is only asked where any code there
/// is what we expect: a CREATE2 target, which only its own salt and init code can fill, or a
/// contract that the record names. In each try the address is read until an answer shows code, or
/// `kEmptyReadsEachTry` in a row show none; an address that can hold no code must then show none,
/// two answers in a row agreeing, and the address read again must give the same verdict. A node
/// that answers from an earlier request, or with the last code that it gave, fails that, and after
/// `kReadAttempts` tries this fails too, with no verdict, naming how many answers said what.
Result<bool> HoldsCode(const Context& context, eth::Client& l1, const Address& address,
                       const PinnedBlock& block);

/// As `HoldsCode`, in the block of number `number`, for a search of old blocks, which a node that
/// keeps their state reads by number.
Result<bool> HoldsCodeAtNumber(const Context& context, eth::Client& l1, const Address& address,
                               uint64_t number);

/// What reads of addresses that should hold code found, beside those that do.
struct ExpectedCode {
  std::vector<Address> Lacking;                   ///< Without code in every answer that counts.
  std::vector<std::pair<Address, Error>> Unread;  ///< No verdict, and why.
};

/// So many tries, each of `kEmptyReadsEachTry` answers without code, and none with it, take an
/// address that the record names to lack it, before anything is spent.
inline constexpr int kLackingTries = 3;

/// So many take one that a transaction of ours mined created to lack it: every try of the
/// schedule. The stage has paid for it, and only L1 contradicting its own receipt, again and
/// again, may fail the stage; a few empty answers of a flaky node or a replica must not.
inline constexpr int kLackingTriesAfterPaying = kReadAttempts;

/// Reads the code at each of `addresses`, which a receipt or the record says hold code. One answer
/// that shows code settles its address. In each try an address is read until one does, or
/// `kEmptyReadsEachTry` in a row show none; that try counts against it, and after `kLackingTries`
/// such tries it lacks code. A failed read ends the address's try, which then counts for nothing.
/// With `mined_in`, as for contracts that transactions mined up to that block created, each try
/// reads at the node's latest block, if it is at or after that one and the node's head, as
/// `PinLatest` takes them, and it takes `kLackingTriesAfterPaying` such tries in a row; without
/// it, at the block that the node calls its latest. The tries end with `context` too.
ExpectedCode ReadExpectedCode(const Context& context, eth::Client& l1,
                              std::span<const Address> addresses, std::optional<uint64_t> mined_in);

// The questions below are asked one request each, whatever client is passed. The start block's
// four are one try each, for a caller that asks them again on the schedule of `Asking`; the rest
// ask again on it themselves.

/// The node's latest header, once its hash is what the node says, it is at or after block
/// `at_least`, and the node gives the same block again for its number. Fails otherwise, saying
/// why: a node behind a balancer may name an older head for a while.
Result<chain::Header> HeadAtOrAfter(const Context& context, eth::Client& l1,
                                    const BigInt& at_least);

/// Whether the answers of one try show code at `address` in `block`: one that does outweighs
/// `kEmptyReadsEachTry` in a row that don't. Fails where a read does.
Result<bool> ShowsCodeIn(const Context& context, eth::Client& l1, const Address& address,
                         const chain::Header& block);

/// Whether the node's chain holds `block` at its number. A failed read, or an answer for another
/// number, as a replica that lags gives, is no verdict, and fails: a node whose chain seems to end
/// before the block may only lag.
Result<bool> HoldsBlock(const Context& context, eth::Client& l1, const chain::Header& block);

/// Fails unless the node gives `block` back by its hash, and as the block at its number, as a block
/// that a reorganisation took out while it was checked doesn't.
Status ReadBack(const Context& context, eth::Client& l1, const chain::Header& block);

/// Whether the node's chain holds the block of `receipt`: a receipt of a block that a
/// reorganisation took out may linger. Only another block at its number, or none while the node's
/// head is at or past that number, says that it doesn't, and only where the next try says the
/// same. A head before the block, or an earlier block in its place, as a replica that lags gives,
/// leaves the receipt standing: the receipt is the node's own word that the block is there. A read
/// that fails, or an answer for a later number, is no verdict, and is asked again; this fails where
/// no try gives one.
Result<bool> InNodesChain(const Context& context, eth::Client& node, const chain::Receipt& receipt);

/// The receipt of the first of `versions`, the hashes of the versions of one transaction, that the
/// node has and whose block its chain holds (as `InNodesChain` judges it, on the same tries). A
/// read that fails is asked again; this fails where no try succeeds. Where `awaited`, as for a
/// transaction that the caller knows mined, an answer of none is asked again too, and only one in
/// every try gives nothing; otherwise one answer of none does.
Result<std::optional<chain::Receipt>> ReceiptInChain(const Context& context, eth::Client& node,
                                                     std::span<const Hash> versions, bool awaited);

/// Whether the transaction of `receipt`, which the node gave, still stands in its chain: the node
/// gives its receipt again in a block that its chain holds, as `InNodesChain` judges it, on the
/// same tries. A node that gives no receipt, as one that keeps no index of old transactions, says
/// nothing of the chain: the block of `receipt` is judged, which holds the transaction while it is
/// there. Fails where no try gives a verdict.
Result<bool> ReceiptStands(const Context& context, eth::Client& node,
                           const chain::Receipt& receipt);

using txmgr::NonceHolder;

/// The most blocks after `after` that `HolderOfNonce` reads, on a node that keeps no state of old
/// blocks.
inline constexpr uint64_t kScannedBlocks = 4096;

/// The one rule for which transaction holds `nonce` of `account`, a nonce that the account's count
/// has passed, where `ours` are the hashes of the versions that we signed there: the one that the
/// node mined at the nonce, if one search finds it (the first block after which the account's count
/// is past the nonce holds it). On a node that keeps old blocks but not their state, the blocks
/// after `after`, one that the caller knows the transaction came after, are read for it instead,
/// as far as `kScannedBlocks`. Only a holder that the blocks name, and that is none of `ours`, is
/// another's; a node that gives no receipt of ours, or can't search, tells nothing. A read that may
/// pass is asked again, on one schedule for the whole search, which fails where it runs out.
Result<NonceHolder> HolderOfNonce(const Context& context, eth::Client& node, const Address& account,
                                  uint64_t nonce, std::span<const Hash> ours,
                                  std::optional<uint64_t> after = std::nullopt);

/// A transaction that the node mined, and its receipt.
struct HeldTransaction {
  chain::Transaction Tx;
  chain::Receipt Receipt;
};

/// The transaction that `holder` names (`HolderOfNonce`), with its receipt in the node's chain: by
/// its hash, or, where the node gives neither so, as one that keeps no index of old transactions,
/// in the block that the search named, while the node's chain holds it (`InNodesChain`). Nothing
/// where the node gives neither, or `holder` names none.
Result<std::optional<HeldTransaction>> ReadHolder(const Context& context, eth::Client& node,
                                                  const NonceHolder& holder);

/// The node's copy of transaction `hash`, which `account` signed at `nonce`, as a record that keeps
/// it by its hash alone asks for it: by its hash, or, where the node gives none so, as one that
/// keeps no index of old transactions, in the block that holds the nonce, where that transaction is
/// the one (`HolderOfNonce`, `ReadHolder`). Nothing where the node gives neither, as of one that
/// was never mined. A read by its hash that fails otherwise than with none fails.
Result<std::optional<chain::Transaction>> CopyOf(const Context& context, eth::Client& node,
                                                 const Address& account, uint64_t nonce,
                                                 const Hash& hash);

/// The number of the block that `hash` names. A read that may pass is asked again; one that the
/// node answers, as with a block that it doesn't know, fails at once.
Result<uint64_t> NumberOfBlock(const Context& context, eth::Client& node, const Hash& hash);

/// Who put the code at `address` on L1, as far as the node's old state tells.
struct Creator {
  std::optional<uint64_t> Block;  ///< The first block whose state holds the code.
  std::optional<Hash> Tx;         ///< The transaction of that block that created it, if one did.
  std::optional<Address> From;    ///< Its sender.

  /// As a warning names it: "transaction 0x... of 0x... in block 12", or what of that is known.
  std::string String() const;
};

/// Who created the contract at `address` through the deterministic deployer: the first block whose
/// state holds code there, by one search as `HolderOfNonce` makes it, and the transaction of that
/// block that calls the deployer with a salt and init code that give the address. A node that
/// keeps no old state tells nothing of it; where `after` is given, the blocks after it, at most
/// `kScannedBlocks` of them, are read instead for a transaction that succeeded in calling the
/// deployer so, as a node that keeps old blocks but not their state shows one made since.
Result<Creator> CreatorOf(const Context& context, eth::Client& node, const Address& address,
                          std::optional<uint64_t> after = std::nullopt);

/// The accounts whose state a mined transaction could change, as `replayed`, the node's replay of
/// it, tells: the context of each frame that didn't revert (the callee of a call, the contract that
/// a creation made, the beneficiary of a self-destruct, the caller's for a delegated call or a
/// call of code; none for a static call). Nothing under a frame that reverted took effect. Fails
/// for a frame of a kind that it doesn't know, or that names no such account.
Result<std::set<Address>> AccountsWrittenBy(const eth::ReplayedCall& replayed);

/// The same of `tx`, which `sender` signed and which succeeded with `receipt`, as the node replays
/// it where it ran (`eth::Client::ReplayTransaction`, on the client's own retries). Fails where the
/// node doesn't replay it, where the replay says that it failed, or where it is the replay of
/// another transaction: one that runs from another account, to another, or with other data.
Result<std::set<Address>> ReadAccountsWritten(const Context& context, eth::Client& node,
                                              const Address& sender, const chain::Transaction& tx,
                                              const chain::Receipt& receipt);

/// The hash of the transaction at each nonce.
using HashByNonce = std::map<uint64_t, cv::Hash>;

/// What the node's pool holds of an account's transactions.
struct PoolOfAccount {
  /// The hash of the one at each nonce, where the node shows its pool's content.
  std::optional<HashByNonce> Content;
  /// Otherwise the account's pending count: the pool holds one at every nonce from the account's
  /// count up to it, and it passes no nonce that the pool lacks.
  uint64_t PendingCount = 0;
};

/// What the node's pool holds of `account`'s transactions: its content, or, from a node that
/// answers that it doesn't show it, the pending count. A read that fails in a way that may pass is
/// asked again; this fails where no try succeeds.
Result<PoolOfAccount> PoolOf(const Context& context, eth::Client& node, const Address& account);

}  // namespace cv::deployer
