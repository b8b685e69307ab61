/*
 * Reads a withdrawal network from a JSON name or number, and assigns it only once it proves valid,
 * so a failed read leaves the old value in place.
 */
#include "genesis/config/withdrawal_network.h"

#include "base/json/decode.h"

namespace cv::genesis {

WithdrawalNetwork WithdrawalNetwork::FromUint8(uint8_t number) {
  switch (number) {
    case 0:
      return {"remote"};
    case 1:
      return {"local"};
    default:
      // Lets the later error show the number, such as "7".
      return {std::to_string(number)};
  }
}

Status WithdrawalNetwork::UnmarshalJSON(const json::Value& value) {
  WithdrawalNetwork network{std::string(value.Text())};
  if (!value.IsString()) {
    network = FromUint8(CV_TRY(json::Decode<uint8_t>(value)));
  }
  if (!network.Valid()) {
    return Errorf("invalid withdrawal network: {}", network.Name);
  }

  *this = std::move(network);
  return {};
}

}  // namespace cv::genesis
