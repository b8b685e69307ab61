#include "evm/transfer.h"

#include "state/state_db.h"

namespace cv::evm {

bool CanTransfer(state::StateDB& state, const Address& address, const U256& amount) {
  return state.GetBalance(address) >= amount;
}

void Transfer(state::StateDB& state, const Address& sender, const Address& recipient,
              const U256& amount) {
  state.SubBalance(sender, amount, state::BalanceChangeTransfer);
  state.AddBalance(recipient, amount, state::BalanceChangeTransfer);
}

}  // namespace cv::evm
