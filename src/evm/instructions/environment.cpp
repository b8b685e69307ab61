/*
 * Puts facts about the transaction, the block and the chain on the stack, read from the EVM at
 * each execution because its contexts may change while frames run. BlobHash and BlockHash replace
 * an index with their answer, or with 0 if it is out of range. BlockHash alone can halt the frame,
 * when a witness fails to record the block.
 */
#include "evm/instructions/environment.h"

#include "evm/evm.h"
#include "evm/world/witness.h"

namespace cv::evm::op {
namespace {

constexpr uint64_t kKnownBlockHashes = 256;

const BlockContext& Block(const Frame& frame) { return frame.EVM.Context; }
const TxContext& Tx(const Frame& frame) { return frame.EVM.TxContext; }

}  // namespace

void Origin(Frame& frame, Operands x) { x.Pushed() = ToWord(Tx(frame).Origin); }
void GasPrice(Frame& frame, Operands x) { x.Pushed() = Tx(frame).GasPrice.WrapToU256(); }

void BlobHash(Frame& frame, Operands x) {
  const std::vector<Hash>& hashes = Tx(frame).BlobHashes;
  const uint64_t index = Saturate(x[0]);
  x[0] = index < hashes.size() ? hashes[index].ToU256() : 0;
}

void BlockHash(Frame& frame, Operands x) {
  const BlockContext& block = Block(frame);
  const uint64_t number = Saturate(x[0]);
  const uint64_t present = block.BlockNumber.Uint64();
  // At block 1000 the numbers 744 to 999 are answered: 1000 - 744 is just 256, and 743 is too old.
  // The present block needs the first test, as its distance of 0 would pass the second.
  if (number >= present || present - number > kKnownBlockHashes || !block.GetHash) {
    x[0] = 0;
    return;
  }

  x[0] = block.GetHash(number).ToU256();
  // Refused numbers have returned above, so the witness records only blocks whose hash was looked
  // up.
  if (Witness* witness = frame.EVM.StateDB().Witness()) {
    if (const Status recorded = witness->AddBlockHash(number); !recorded) {
      frame.Halt(recorded.error());
    }
  }
}

void Coinbase(Frame& frame, Operands x) { x.Pushed() = ToWord(Block(frame).Coinbase); }
void Timestamp(Frame& frame, Operands x) { x.Pushed() = Block(frame).Time; }
void Number(Frame& frame, Operands x) { x.Pushed() = Block(frame).BlockNumber.WrapToU256(); }
void Difficulty(Frame& frame, Operands x) { x.Pushed() = Block(frame).Difficulty.WrapToU256(); }
// Runs for the DIFFICULTY opcode from Merge() on.
void Random(Frame& frame, Operands x) {
  x.Pushed() = Block(frame).Random.value_or(Hash()).ToU256();
}
void GasLimit(Frame& frame, Operands x) { x.Pushed() = Block(frame).GasLimit; }
void BaseFee(Frame& frame, Operands x) { x.Pushed() = Block(frame).BaseFee.WrapToU256(); }
void BlobBaseFee(Frame& frame, Operands x) { x.Pushed() = Block(frame).BlobBaseFee.WrapToU256(); }

void ChainID(Frame& frame, Operands x) {
  const std::optional<BigInt>& id = frame.EVM.ChainConfig().ChainID;
  x.Pushed() = id ? id->WrapToU256() : 0;
}

}  // namespace cv::evm::op
