#pragma once

#include "evm/world/state_db.h"
#include "evm/world/witness.h"

namespace cv::evm {

/// The account's code, which thereby becomes part of the state's witness, if it records one.
inline Code LoadCode(StateDB& state, const Address& address) {
  Code code = state.GetCode(address);
  if (Witness* witness = state.Witness()) {
    witness->AddCode(code);
  }
  return code;
}

}  // namespace cv::evm
