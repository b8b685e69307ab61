#pragma once

#include <optional>
#include <vector>

#include "script/broadcast.h"

namespace cv::evm {
struct Contract;
}

namespace cv::script {

/// Governs the calls and creations that one frame makes.
struct Prank {
  std::optional<Address> Sender;  ///< Whom they appear to come from.
  std::optional<Address> Origin;  ///< The transaction origin while they run.
  bool Repeat = false;            ///< Whether it outlasts the first of them.
  bool Broadcast = false;         ///< Whether they are recorded as transactions.
};

/// The numbers are those that `readCallers` reports.
enum class CallerMode : uint8_t {
  kNone,
  kBroadcast,
  kRecurrentBroadcast,
  kPrank,
  kRecurrentPrank,
};

/// A call or creation under a prank, from its start to its end.
struct PrankedCall {
  Address PrevOrigin;
  std::optional<Broadcast> Record;
};

/// A piece of code that is running.
struct CallFrame {
  static constexpr size_t kMaxJumps = 5;

  int Depth = 0;
  uint8_t LastOp = 0;
  uint64_t LastPC = 0;
  Hash LastCreate2Salt;

  /// Where the latest jumps came from, oldest first. Complete only in a host with source maps.
  std::vector<uint64_t> LastJumps;

  const evm::Contract* Contract = nullptr;
  std::optional<script::Prank> Prank;
  std::optional<PrankedCall> Outgoing;

  /// Of its calls that ran no code and, at its end, of the frame as a whole.
  uint64_t GasUsed = 0;
};

}  // namespace cv::script
