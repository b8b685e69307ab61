/*
 * Gives the name of a reason for a balance change, or a text with its number if the table has
 * none.
 */
#include "evm/world/hooks.h"

namespace cv::evm {

std::string ReasonName(BalanceChangeReason reason) {
  // The position is the numeric code, so the order must follow the enum: 10 gives
  // BalanceChangeTransfer.
  static constexpr std::string_view kNames[] = {
      "BalanceChangeUnspecified",        "BalanceIncreaseRewardMineUncle",
      "BalanceIncreaseRewardMineBlock",  "BalanceIncreaseWithdrawal",
      "BalanceIncreaseGenesisBalance",   "BalanceIncreaseRewardTransactionFee",
      "BalanceDecreaseGasBuy",           "BalanceIncreaseGasReturn",
      "BalanceIncreaseDaoContract",      "BalanceDecreaseDaoAccount",
      "BalanceChangeTransfer",           "BalanceChangeTouchAccount",
      "BalanceIncreaseSelfdestruct",     "BalanceDecreaseSelfdestruct",
      "BalanceDecreaseSelfdestructBurn",
  };
  const size_t code = reason;
  // The bound keeps unknown codes from reading past the table: 15 becomes BalanceChangeReason(15).
  return code < std::size(kNames) ? std::string(kNames[code])
                                  : fmt::format("BalanceChangeReason({})", code);
}

}  // namespace cv::evm
