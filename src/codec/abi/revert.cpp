/*
 * Turns revert data into words and builds the data of a plain revert message. The first four bytes
 * select the decoding: UnpackRevert handles the two standard errors, and RevertDecoder looks up
 * others among the custom errors collected by Add. Reason wraps the decoder's result for display
 * and falls back to hex, so it has an answer for any data.
 */
#include "codec/abi/revert.h"

#include "codec/abi/abi.h"

namespace cv::abi {
namespace {

constexpr Selector kRevertSelector = {0x08, 0xc3, 0x79, 0xa0};  // Error(string)
constexpr Selector kPanicSelector = {0x4e, 0x48, 0x7b, 0x71};   // Panic(uint256)

constexpr std::pair<uint8_t, std::string_view> kPanicReasons[] = {
    {0x00, "generic panic"},
    {0x01, "assert(false)"},
    {0x11, "arithmetic underflow or overflow"},
    {0x12, "division or modulo by zero"},
    {0x21, "enum overflow"},
    {0x22, "invalid encoded storage byte array accessed"},
    {0x31, "out-of-bounds array access; popping on an empty array"},
    {0x32, "out-of-bounds access of an array or bytesN"},
    {0x41, "out of memory"},
    {0x51, "uninitialized function"},
};

Arguments Single(std::string_view type) { return {{.Type = Must(NewType(type))}}; }

/// An argument's value as a person reads it: numbers in decimal, addresses and bytes in hex, and
/// texts, lists and records as JSON.
std::string Shown(const Value& value) {
  // Tested before the bytes below, since an address can be read as bytes too.
  if (const auto* address = value.Get<Address>()) {
    return address->Hex();
  }
  if (const auto* integer = value.Get<BigInt>()) {
    return integer->String();
  }
  // Texts are kept out of the hex form and go to the JSON form instead.
  if (const std::optional<ByteView> bytes = value.GetBytes(); bytes && !value.Get<std::string>()) {
    return "0x" + Bytes2Hex(*bytes);
  }
  return value.String();
}

/// "Expired(deadline: 100, now: 130)"
std::string Shown(const ContractError& error, const Values& values) {
  std::string shown = error.Name + "(";
  // Stops at the shorter of the two lists, so an error without arguments and without values gives
  // "Expired()".
  for (size_t i = 0; i < values.size() && i < error.Inputs.size(); ++i) {
    shown += fmt::format("{}{}: {}", i > 0 ? ", " : "", error.Inputs[i].Name, Shown(values[i]));
  }
  return shown + ")";
}

template <class T>
Result<T> UnpackSingle(std::string_view type, ByteView data) {
  // Skips the selector, which the caller must have matched already; that also ensures the data is
  // long enough.
  return ConvertType<T>(CV_TRY(Single(type).Unpack(data.subspan(kSelectorSize))).front());
}

}  // namespace

Result<std::string> UnpackRevert(ByteView data) {
  if (HasPrefix(data, kRevertSelector)) {
    return UnpackSingle<std::string>("string", data);
  }
  if (!HasPrefix(data, kPanicSelector)) {
    return Errorf("invalid data for unpacking");
  }

  const BigInt code = CV_TRY(UnpackSingle<BigInt>("uint256", data));
  // After the selector, a code of 0x12 gives "division or modulo by zero". A code outside the
  // table is still a success, reported by its number.
  for (const auto& [known, reason] : kPanicReasons) {
    if (code == known) {
      return std::string(reason);
    }
  }
  return "unknown panic code: " + hex::EncodeBig(code);
}

Bytes PackRevert(std::string_view message) {
  return Concat(kRevertSelector, Must(Single("string").Pack(message)));
}

void RevertDecoder::Add(const ABI& abi) {
  for (const auto& [name, error] : abi.Errors) {
    Selector selector;
    std::copy_n(error.ID.begin(), kSelectorSize, selector.begin());
    std::vector<ContractError>& known = errors_[selector];
    // Equal signatures with different input names are both kept. They decode alike, so the one
    // added first supplies the names shown.
    if (std::ranges::none_of(known, [&](const ContractError& other) {
          return other.Sig == error.Sig && std::ranges::equal(other.Inputs, error.Inputs, {},
                                                              &Argument::Name, &Argument::Name);
        })) {
      known.push_back(error);
    }
  }
}

Result<std::string> RevertDecoder::Unpack(ByteView data) const {
  // Data with a standard selector gets its result here even if decoding failed, so a malformed
  // standard error is never looked up among the custom ones.
  if (Result<std::string> standard = UnpackRevert(data);
      standard || HasPrefix(data, kRevertSelector) || HasPrefix(data, kPanicSelector)) {
    return standard;
  }
  // The copy below reads four bytes, so shorter data has to be turned away first.
  if (data.size() < kSelectorSize) {
    return Errorf("invalid data for unpacking");
  }
  Selector selector;
  std::copy_n(data.begin(), kSelectorSize, selector.begin());
  const auto found = errors_.find(selector);
  if (found == errors_.end()) {
    return Errorf("no known error has selector 0x{}", Bytes2Hex(selector));
  }
  // An error without arguments has nothing to unpack, which the codec refuses as empty data.
  std::optional<Error> failure;
  for (const ContractError& error : found->second) {
    // Such an error matches by its selector alone.
    if (error.Inputs.empty()) {
      return Shown(error, {});
    }
    Result<Values> values = error.Inputs.UnpackValues(data.subspan(kSelectorSize));
    if (values) {
      return Shown(error, *values);
    }
    failure = values.error();
  }
  // A failure is set by now: Add puts an error into each list it creates, and every pass of the
  // loop either returns or records one.
  return failure->Wrap(fmt::format("invalid data for {}", found->second.front().Sig));
}

std::string RevertDecoder::Reason(ByteView data) const {
  // Unpack would fail for empty data, and the last line would then show a bare "0x".
  if (data.empty()) {
    return "revert without a reason";
  }
  if (const Result<std::string> reason = Unpack(data)) {
    return fmt::format("revert: {}", *reason);
  }
  return fmt::format("revert with data 0x{}", Bytes2Hex(data));
}

}  // namespace cv::abi
