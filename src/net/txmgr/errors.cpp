/*
 * Tells a node's refusals apart by searching the error's text for known phrases, so a wrapped
 * error still matches as long as its text is kept; `TryAddRevertReason` alone reads the typed
 * error.
 */
#include "net/txmgr/errors.h"

#include <algorithm>

#include "base/text.h"
#include "net/rpc/errors.h"

namespace cv::txmgr {

bool ErrStringMatch(const Error& error, const FixedError& target) {
  return Contains(error.String(), target.String());
}

// The text is lowered before the search, so the phrase must stay in lower case to match at all.
bool IsRefusedForFunds(const Error& error) {
  return Contains(ToLower(error.String()), "insufficient funds");
}

bool IsRefusedForGas(const Error& error) {
  return std::ranges::any_of(
      std::initializer_list<const FixedError*>{&ErrGasLimitAboveBlock, &ErrIntrinsicGasTooHigh,
                                               &ErrIntrinsicGasTooLow, &ErrGasLimitTooHigh},
      [&](const FixedError* refusal) { return ErrStringMatch(error, *refusal); });
}

bool IsAlreadyKnown(const Error& error) {
  return ErrStringMatch(error, ErrAlreadyKnown) || ErrStringMatch(error, ErrAlreadyImported);
}

Error TryAddRevertReason(const Error& error) {
  const auto* refusal = error.As<rpc::JSONError>();
  if (refusal == nullptr || !refusal->Data) {
    return error;
  }
  const json::Value& data = *refusal->Data;
  // The old text stays in front, so `ErrStringMatch` still finds its phrases in the result.
  return Errorf("{}, reason: {}", error,
                data.IsString() ? std::string(data.Text()) : data.String());
}

}  // namespace cv::txmgr
