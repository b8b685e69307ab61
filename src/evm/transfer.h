#pragma once

#include "base/address.h"

namespace cv::evm {

class StateDB;

/// Whether the account's balance covers `amount`.
bool CanTransfer(StateDB& state, const Address& address, const U256& amount);

/// Moves `amount`, even zero, and checks nothing.
void Transfer(StateDB& state, const Address& sender, const Address& recipient, const U256& amount);

}  // namespace cv::evm
