/*
 * Answers a contract call from a live record: the first four bytes choose a function and the rest
 * are its arguments. Failures travel up as ordinary errors, gaining the function's name and
 * signature on the way, and become revert data in one place, Run. The optional field setter writes
 * to the record through the locators that the function table keeps for address getters.
 */
#include "script/binder/precompile.h"

#include "base/text.h"
#include "codec/abi/revert.h"

namespace cv::script {
namespace {

constexpr std::string_view kSetterName = "__fieldSetter___";
constexpr std::string_view kSetterSignature = "set(bytes4,address)";
constexpr abi::Selector kSetterSelector = {0xc3, 0xe3, 0x92, 0x50};

Result<Bytes> Attribute(Result<Bytes> result, std::string_view name, std::string_view signature) {
  if (!result) {
    return Errorf("failed to run {}, ABI: {}, err: {}", name, Quote(signature), result.error());
  }
  return result;
}

}  // namespace

evm::Outcome Precompile::Run(ByteView input) const {
  Result<Bytes> output = Dispatch(input);
  if (!output) {
    return {evm::ErrExecutionReverted, abi::PackRevert(output.error().String())};
  }
  return *std::move(output);
}

Result<Bytes> Precompile::Dispatch(ByteView input) const {
  // Guards both the split below and the table lookup, which reads four bytes unchecked.
  if (input.size() < abi::kSelectorSize) {
    return Errorf("expected at least 4 bytes, but got '{}'", Bytes2Hex(input));
  }
  const ByteView data = input.subspan(abi::kSelectorSize);
  // Comes before the table, so the setter wins over a bound function with the same selector. When
  // it is off, the selector is looked up like any other.
  if (field_setter_ && HasPrefix(input, kSetterSelector)) {
    return Attribute(SetField(data), kSetterName, kSetterSignature);
  }

  const FunctionTable::Function* function = functions_.Find(input);
  if (function == nullptr) {
    return Errorf("unrecognized 4 byte signature: {}", Bytes2Hex(input.first(abi::kSelectorSize)));
  }
  return Attribute(function->Handler(record_, data), function->HostName, function->Signature);
}

Result<Bytes> Precompile::SetField(ByteView data) const {
  // Exactly two words, 64 bytes: the selector and the address.
  if (data.size() != 2 * abi::kWordSize) {
    return Errorf("cannot set address field to {} bytes", data.size());
  }
  // A bytes4 sits at the left of its word, so the 28 bytes after it must be zero. A selector that
  // itself ends in zeroes trims to fewer than four bytes and still passes.
  if (TrimRightZeroes(data.first(abi::kWordSize)).size() > abi::kSelectorSize) {
    return Errorf("unexpected selector content, input: {}", Bytes2Hex(data));
  }

  // The data begins with the getter's selector, so it can serve as the lookup input. Operations
  // and getters of other types have no locator and are refused.
  const FunctionTable::Function* getter = functions_.Find(data);
  if (getter == nullptr || getter->LocateAddress == nullptr) {
    return Errorf("unknown address field selector {}", hex::Encode(data.first(abi::kSelectorSize)));
  }
  *static_cast<Address*>(getter->LocateAddress(record_)) = BytesToAddress(data);
  return Bytes();
}

}  // namespace cv::script
