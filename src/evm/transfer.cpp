/*
 * Tests and moves balances through StateDB. The two steps are separate, so a caller has to ask
 * CanTransfer before it calls Transfer.
 */
#include "evm/transfer.h"

#include "evm/world/state_db.h"

namespace cv::evm {

bool CanTransfer(StateDB& state, const Address& address, const U256& amount) {
  return state.GetBalance(address) >= amount;
}

void Transfer(StateDB& state, const Address& sender, const Address& recipient, const U256& amount) {
  state.SubBalance(sender, amount, BalanceChangeTransfer);
  state.AddBalance(recipient, amount, BalanceChangeTransfer);
}

}  // namespace cv::evm
