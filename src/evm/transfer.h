#pragma once

#include "base/address.h"

namespace cv::state {
class StateDB;
}

namespace cv::evm {

/// Whether the account's balance covers `amount`.
bool CanTransfer(state::StateDB& state, const Address& address, const U256& amount);

/// Moves `amount`, even zero, and checks nothing.
void Transfer(state::StateDB& state, const Address& sender, const Address& recipient,
              const U256& amount);

}  // namespace cv::evm
