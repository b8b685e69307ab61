#pragma once

#include "base/hash.h"
#include "base/record.h"

// The small records by which rollup software refers to blocks.
namespace cv::chain {

struct Header;

struct BlockID {
  cv::Hash Hash;
  uint64_t Number = 0;

  std::string String() const { return fmt::format("{}:{}", Hash, Number); }
  std::string TerminalString() const { return fmt::format("{}:{}", Hash.TerminalString(), Number); }

  bool operator==(const BlockID&) const = default;
};

CV_RECORD(BlockID, CV_CAMEL_FIELD(Hash), CV_CAMEL_FIELD(Number));

Result<BlockID> HeaderBlockID(const Header& header);

struct L1BlockRef {
  cv::Hash Hash;
  uint64_t Number = 0;
  cv::Hash ParentHash;
  uint64_t Time = 0;

  BlockID ID() const { return {Hash, Number}; }

  /// The number stays zero for the first block.
  BlockID ParentID() const { return {ParentHash, Number == 0 ? 0 : Number - 1}; }

  std::string String() const { return ID().String(); }
  std::string TerminalString() const { return ID().TerminalString(); }

  bool operator==(const L1BlockRef&) const = default;
};

CV_RECORD(L1BlockRef, CV_CAMEL_FIELD(Hash), CV_CAMEL_FIELD(Number), CV_CAMEL_FIELD(ParentHash),
          CV_FIELD(Time, "timestamp"));

/// A rollup block: the fields of any reference, and the L1 block that it derives from.
struct L2BlockRef : L1BlockRef {
  BlockID L1Origin;
  uint64_t SequenceNumber = 0;  ///< Among the blocks of the same origin.

  bool operator==(const L2BlockRef&) const = default;
};

CV_RECORD(L2BlockRef, CV_GROUP(L1BlockRef), CV_FIELD(L1Origin, "l1origin"),
          CV_CAMEL_FIELD(SequenceNumber));

}  // namespace cv::chain
