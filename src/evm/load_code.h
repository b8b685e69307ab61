#pragma once

#include "state/state_db.h"
#include "state/witness.h"

namespace cv::evm {

/// The account's code, which thereby becomes part of the state's witness, if it records one.
inline state::Code LoadCode(state::StateDB& state, const Address& address) {
  state::Code code = state.GetCode(address);
  if (state::Witness* witness = state.Witness()) {
    witness->AddCode(code);
  }
  return code;
}

}  // namespace cv::evm
