/*
 * Builds the functions, events and custom errors of a contract's description and renders them as
 * readable declarations. Each factory assembles its entry first, then derives the signature from
 * the name and input types, and the identifier from the signature's Keccak-256. A function keeps
 * four bytes of that hash, while events and errors keep it whole. ContractError::Unpack compares
 * the start of its stored hash with the revert data before it decodes the arguments.
 */
#include "codec/abi/entries.h"

#include "base/keccak.h"

namespace cv::abi {
namespace {

/// The arguments as `show` spells them, separated by commas.
std::string Display(const Arguments& arguments, std::string (*show)(const Argument&)) {
  std::vector<std::string> pieces;
  std::ranges::transform(arguments, std::back_inserter(pieces), show);
  return fmt::format("{}", fmt::join(pieces, ", "));
}

std::string ShowInput(const Argument& input) { return input.Type.Text + ' ' + input.Name; }

std::string ShowOutput(const Argument& output) {
  return output.Name.empty() ? output.Type.Text : ShowInput(output);
}

std::string ShowLogged(const Argument& input) {
  return input.Type.Text + (input.Indexed ? " indexed " : " ") + input.Name;
}

// The number is the position among all inputs, not among the unnamed ones: "to" and "" become "to"
// and "arg1".
Arguments NameUnnamed(Arguments inputs) {
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].Name.empty()) {
      inputs[i].Name = fmt::format("arg{}", i);
    }
  }
  return inputs;
}

}  // namespace

std::string Signature(std::string_view name, const Arguments& inputs) {
  return fmt::format("{}({})", name, inputs.TypeList());
}

// "transfer(address,uint256)" gives a9059cbb.
Selector SelectorOf(std::string_view signature) {
  const Hash hash = Keccak256(AsBytes(signature));
  return {hash[0], hash[1], hash[2], hash[3]};
}

bool Method::IsConstant() const {
  // Descriptions may state this by flag or by mutability, and either is enough.
  return Constant || StateMutability == "view" || StateMutability == "pure";
}

std::string Method::String() const {
  // Indexed by FunctionType, so the order must match its enumerators. Only the last entry ends in
  // a space, because only a function has its name printed after it.
  static constexpr std::string_view kKinds[] = {"constructor", "fallback", "receive", "function "};
  // The default mutability is left out. Another one is printed with a space behind it, as in
  // "function get() view returns(uint256)".
  const bool plain = StateMutability.empty() || StateMutability == "nonpayable";
  return fmt::format("{}{}({}) {}returns({})", kKinds[static_cast<size_t>(Type)],
                     Type == FunctionType::Function ? RawName : "", Display(Inputs, ShowInput),
                     plain ? "" : StateMutability + ' ', Display(Outputs, ShowOutput));
}

Method NewMethod(std::string name, std::string raw_name, FunctionType type, std::string mutability,
                 bool is_constant, bool is_payable, Arguments inputs, Arguments outputs) {
  Method method{std::move(name),       std::move(raw_name), type,
                std::move(mutability), is_constant,         is_payable,
                std::move(inputs),     std::move(outputs)};
  if (type == FunctionType::Function) {
    // The raw name is hashed because a name made unique, such as "transfer0", would give a
    // different selector. It is read from the method, since the parameters have been moved from by
    // now.
    method.Sig = Signature(method.RawName, method.Inputs);
    method.ID = CopyBytes(SelectorOf(method.Sig));
  }
  return method;
}

std::string Event::String() const {
  return fmt::format("event {}({})", RawName, Display(Inputs, ShowLogged));
}

Event NewEvent(std::string name, std::string raw_name, bool anonymous, Arguments inputs) {
  Event event{std::move(name), std::move(raw_name), anonymous, NameUnnamed(std::move(inputs))};
  // Input names play no part in the signature, so naming the unnamed ones beforehand leaves the
  // identifier as it was.
  event.Sig = Signature(event.RawName, event.Inputs);
  event.ID = Keccak256(AsBytes(event.Sig));
  return event;
}

Result<Values> ContractError::Unpack(ByteView data) const {
  // Must come before the prefix test, whose error message reads the first four bytes of the data.
  if (data.size() < kSelectorSize) {
    return Errorf("insufficient data for unpacking: have {}, want at least 4", data.size());
  }
  const ByteView selector = ByteView(ID).first(kSelectorSize);
  if (!HasPrefix(data, selector)) {
    return Errorf("invalid identifier, have {} want {}", hex::Encode(data.first(kSelectorSize)),
                  hex::Encode(selector));
  }
  return Inputs.Unpack(data.subspan(kSelectorSize));
}

std::string ContractError::String() const {
  return fmt::format("error {}({})", Name, Display(Inputs, ShowLogged));
}

ContractError NewError(std::string name, Arguments inputs) {
  ContractError error{std::move(name), NameUnnamed(std::move(inputs))};
  error.Sig = Signature(error.Name, error.Inputs);
  error.ID = Keccak256(AsBytes(error.Sig));
  return error;
}

}  // namespace cv::abi
